#pragma once

#include <QLoggingCategory>

// What passes between two starts of the program over the session bus: who owns the session, what a
// later start asked for, the calls refused. Switch it on with QT_LOGGING_RULES="daylume.instance.info=true".
Q_DECLARE_LOGGING_CATEGORY(lcInstance)
