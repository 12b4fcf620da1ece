#pragma once

#include <QLoggingCategory>

// The program's own rules: the settings, the modes, the user's hand, the way out.
Q_DECLARE_LOGGING_CATEGORY(lcApp)
