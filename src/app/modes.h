#pragma once

#include "core/app_state.h"

#include <optional>

class TSysDisplay;

// What the window's mode buttons, the tray menu and the desktop actions ask for.
enum class TCommand {
    Console,  // the console page on or off
    Pause,    // Pause mode on or off
    Game,     // Game mode on or off
    Exit,     // the end of the program, as by the window's close
};

// The command of a desktop action by its id: 0 console, 1 pause, 2 game, 3 exit; nothing for any
// other id.
std::optional<TCommand> CommandForId(int id);

// What the modes need of the program around them.
class ModeEffects {
public:
    virtual ~ModeEffects() = default;

    // The mode buttons and the tray menu's check marks are to show the modes.
    virtual void ShowModes() = 0;
    // Pause or Game mode changed: the chart and the taskbar button show what the curve does now.
    virtual void ShowCurveHold() = 0;
    // A mode that held the panel has ended: the slot running now applies again at once, instead of
    // at the next slot's start.
    virtual void CurveResumes() = 0;
    // Exit was asked for.
    virtual void ExitAsked() = 0;
};

// The three modes: the console page, Pause mode (the curve stops where it is) and Game mode (the
// panel goes to the upper limit and gets back what it had when the mode ends). Pause and Game live
// in the state, where the adjustment cycle reads them; both may be on at once.
class TModes {
public:
    TModes(TAppState& state, ModeEffects& effects) : FState(state), FEffects(effects) {}

    // The display component Game mode drives; nullptr: none (Game mode then only shows).
    void SetDisplay(TSysDisplay* display) { FDisplay = display; }

    bool ConsoleMode() const { return FConsole; }
    void SetConsoleMode(bool on);
    void SetPauseMode(bool on);
    void SetGameMode(bool on);
    // Every mode command toggles its mode; Exit asks for the end.
    void Run(TCommand command);
    // All modes off, as at start, without touching the panel.
    void Reset();

private:
    TAppState& FState;
    ModeEffects& FEffects;
    TSysDisplay* FDisplay = nullptr;
    bool FConsole = false;
};
