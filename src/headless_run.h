#pragma once

#include "core/app_state.h"

#include <QProcessEnvironment>
#include <QString>

// Runs the program without a window: the settings, the panel, the start sequence and the
// one-minute adjustment cycle, until SIGINT, SIGTERM or SIGHUP; then the panel's start-up
// brightness is put back and the settings are written. Returns the process exit code.
int RunHeadless(TAppState& state, const QString& executablePath, const QProcessEnvironment& environment);
