/*
 * Carries out the mode commands: Run hands a setter the negation of the current flag, and the
 * setter stores it before calling the effects, which therefore find the new state. Pause and Game
 * write to the shared state, while the console flag stays in this object.
 */
#include "app/modes.h"

#include "display/sys_display.h"

std::optional<TCommand> CommandForId(int id) {
    switch (id) {
        case 0:
            return TCommand::Console;
        case 1:
            return TCommand::Pause;
        case 2:
            return TCommand::Game;
        case 3:
            return TCommand::Exit;
        default:
            return std::nullopt;
    }
}

void TModes::SetConsoleMode(bool on) {
    FConsole = on;
    FEffects.ShowModes();
}

void TModes::SetPauseMode(bool on) {
    // Compared before the flag is overwritten, so switching off a Pause that is already off does
    // not resume the curve.
    const bool ended = FState.PauseMode && !on;
    FState.PauseMode = on;
    if (ended) {
        FEffects.CurveResumes();
    }
    FEffects.ShowModes();
    FEffects.ShowCurveHold();
}

void TModes::SetGameMode(bool on) {
    const bool ended = FState.GameMode && !on;
    FState.GameMode = on;
    if (FDisplay != nullptr) {
        if (on) {
            // Read before the panel is raised: at 40 with a maximum of 90, 40 is kept and comes
            // back when the mode ends.
            FDisplay->SetBrightnessNor(FDisplay->ACBrightness());
            FDisplay->SetACBrightness(FDisplay->BrightnessMax());
        } else {
            FDisplay->SetACBrightness(FDisplay->BrightnessNor());
        }
    }
    if (ended) {
        FEffects.CurveResumes();
    }
    FEffects.ShowModes();
    FEffects.ShowCurveHold();
}

void TModes::Run(TCommand command) {
    switch (command) {
        case TCommand::Console:
            SetConsoleMode(!FConsole);
            break;
        case TCommand::Pause:
            SetPauseMode(!FState.PauseMode);
            break;
        case TCommand::Game:
            SetGameMode(!FState.GameMode);
            break;
        case TCommand::Exit:
            FEffects.ExitAsked();
            break;
    }
}

void TModes::Reset() {
    FState.PauseMode = false;
    FState.GameMode = false;
    FConsole = false;
}
