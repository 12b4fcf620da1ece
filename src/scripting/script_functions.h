#pragma once

#include <QString>

#include <thread>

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

// What the script functions work on while they are attached. Whoever attaches them owns it, keeps it
// until DetachScriptModule, and may change what it points to meanwhile (the display component comes
// and goes); the functions look at it on every call.
struct TScriptContext {
    explicit TScriptContext(TAppState& state, ScriptLocationView* view = nullptr) : State(state), View(view) {}

    // Read and written by the functions.
    TAppState& State;
    // The panel GetBrightness, GetBrightnessLevel and SetBrightness reach; without one they give
    // None and [] and set nothing.
    PanelPort* Panel = nullptr;
    // Where UpdateData shows the new coordinates; without one, nowhere.
    ScriptLocationView* View = nullptr;
    // The only thread the functions answer on; SetupScriptModule sets it to the thread it runs on.
    std::thread::id Owner;
};

// Attaches the console output (nullptr leaves the output as it is), adds the eight script
// functions to the host module, and imports the host module and the location script into
// __main__, each import line on its own so that a failing one is printed and the next still runs.
// From then on the functions work on context, until DetachScriptModule or another
// SetupScriptModule. Without an interpreter it does nothing.
void SetupScriptModule(TPython* python, TScriptContext& context, ConsoleOutput* memo);

// Cuts the script functions off from the context given to SetupScriptModule, before it or what it
// points to goes away: from then on the functions raise RuntimeError (the interpreter may still
// run code while it shuts down).
void DetachScriptModule();
