#pragma once

#include <QLoggingCategory>

// What the taskbar button has to say: which taskbar there is, the exported object, the refused
// calls. Switch it on with QT_LOGGING_RULES="daylume.taskbar.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcTaskbar)
