#pragma once

#include <QString>

class ConsoleOutput;
class PanelPort;
class TPython;
struct TAppState;

// What the script functions show in the window: UpdateData puts the new coordinates into the two
// location edits, already formatted (see FormatCoordinate).
class ScriptLocationView {
public:
    virtual ~ScriptLocationView() = default;
    virtual void ShowLocation(const QString& latitude, const QString& longitude) = 0;
};

// Attaches the console output (nullptr leaves the output as it is), adds the eight script
// functions to the host module, and imports the host module and the location script into
// __main__, each import line on its own so that a failing one is printed and the next still runs.
// The functions read and write state, reach the panel through panel and show coordinates in view
// (both may be nullptr) until the interpreter ends. Always true; without an interpreter it does
// nothing.
bool SetupScriptModule(TPython* python, TAppState& state, PanelPort* panel, ScriptLocationView* view,
                       ConsoleOutput* memo);

// The panel the script functions reach from now on; nullptr once the display component goes.
void SetScriptDisplay(PanelPort* panel);

// Cuts the script functions off from the state and view given to SetupScriptModule, before those
// go away: from then on the functions raise RuntimeError (the interpreter may still run code while
// it shuts down).
void DetachScriptModule();
