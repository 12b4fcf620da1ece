#pragma once

#include <QLoggingCategory>

// What the system's location service told: each fix, why there is none, what was ignored. Switch it
// on with QT_LOGGING_RULES="daylume.location.info=true".
Q_DECLARE_LOGGING_CATEGORY(lcLocation)
