#pragma once

#include "core/app_state.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

// Where the window is once the program has started.
enum class TWindowPlace {
    Shown,      // on the screen
    InTray,     // hidden in the tray
    NoDisplay,  // there is no display: the window is invisible
};

// What a start on the simulated panel tells the person at the terminal, in a few plain lines: a
// newcomer trying the program out sees no backlight change, so they read which panel it drives and
// where its value is kept, what it applied and when the next change comes, where the window is,
// and how to end it. Everything else is the log's. Applied: what the panel shows now (percent);
// StartValue: what it gets back at the end (percent).
// StandIn: the simulated panel stands in for a backlight the machine does not have (else it was
// asked for).
struct TSimulatedPanel {
    QString StateFile;
    bool StandIn = false;
    int Applied = 0;
    int StartValue = 0;
    bool AwaitsPlace = false;  // no curve yet: the system's location service is asked for the place
};
QStringList StartSummary(const TAppState& state, const TSimulatedPanel& panel, const QDateTime& now,
                         TWindowPlace place);

// The line at the end: the simulated panel's value now that it has been put back.
QString EndSummary(int shown, const QString& stateFile);
