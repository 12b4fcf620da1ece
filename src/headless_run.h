#pragma once

#include "core/app_state.h"

#include <QProcessEnvironment>

class TPython;

// Runs the program without a window: the panel, the script set-up and the location query, the
// start sequence and the one-minute adjustment cycle, until SIGINT, SIGTERM or SIGHUP; then the
// panel's start-up brightness is put back and the settings are written. What the console would
// show goes to the log (daylume.script). Returns the process exit code.
int RunHeadless(TAppState& state, TPython& python, const QProcessEnvironment& environment);
