#pragma once

#include <QLoggingCategory>

// Everything the panel backends have to say: which panel was picked and why, and the requests that
// failed. Switch it on with QT_LOGGING_RULES="daylume.display.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcDisplay)
