#pragma once

#include <QLoggingCategory>

// The embedded interpreter's start and end, and what the windowless run's console shows.
Q_DECLARE_LOGGING_CATEGORY(lcScript)
