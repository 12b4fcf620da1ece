#pragma once

#include <QLoggingCategory>

// The window, the tray and what the user is told about them.
Q_DECLARE_LOGGING_CATEGORY(lcWindow)
