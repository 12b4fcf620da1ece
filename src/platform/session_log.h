#pragma once

#include <QLoggingCategory>

// Whether this login session is the one the user sits at, as logind tells it, and why it counts as
// active when logind cannot tell. Switch it on with QT_LOGGING_RULES="daylume.session.info=true".
Q_DECLARE_LOGGING_CATEGORY(lcSession)
