#pragma once

#include "core/app_state.h"
#include "taskbar/taskbar_list.h"

#include <QIcon>
#include <QImage>
#include <QString>

#include <array>
#include <functional>

class TWin7TaskBar;

// The two taskbar operations. The program runs both whenever what they show may have changed (the
// minute's tick, a mode, the window shown), first UpdateTaskbarState, then AddThumbButtons; taskBar
// may be nullptr, and then both do nothing. hwnd is the object that owns the taskbar component.

// The names of the pictures the two operations ask the window for.
inline constexpr const char* ThumbButtonBitmapNames[4] = {"ConsoleView", "PauseMode", "GameMode", "Exit"};
inline constexpr const char* OverlayIconNames[3] = {"Overlay_Sun", "Overlay_PauseMode", "Overlay_GameMode"};

// Shows the modes and the day's place on the curve:
// - progress state: indeterminate with Pause and Game mode both on, paused with Pause mode alone,
//   error with Game mode alone, normal otherwise;
// - progress value: CurveIndex of the number of curve slots. The index is widened with its sign
//   and then taken as unsigned, so -1 (before the first slot) becomes the largest 64-bit count;
// - overlay: the Game-mode icon when Game mode is on, else the Pause-mode icon when Pause mode is
//   on, else the sun, described as "Overlay State". loadIcon gives the icon of one of
//   OverlayIconNames; it is asked again only when the mode shown changes.
void UpdateTaskbarState(TWin7TaskBar* taskBar, HWND hwnd, const TAppState& state,
                        const std::function<QIcon(const QString& name)>& loadIcon);

// What the thumb buttons are made of. Tips are the captions of the Console, Pause, Game Mode and
// Exit buttons as the window shows them now (translated); a tip keeps at most 259 characters.
struct TThumbButtonSource {
    bool WindowVisible = false;  // a hidden window offers no buttons
    std::array<QString, 4> Tips;
    // The 16 × 16 picture of one of ThumbButtonBitmapNames.
    std::function<QImage(const QString& name)> LoadBitmap;
    // Runs the thumb button with iId 0 (Console), 1 (Pause), 2 (Game Mode) or 3 (Exit).
    std::function<void(int index)> Dispatcher;
};

// Offers the four thumb buttons, with iId and picture index 0 .. 3 in the order of the tips, all
// enabled. The taskbar keeps the first set it is offered, so later calls change nothing there.
// Does nothing while the window is hidden. The first time it finds the component's click event
// unassigned, it assigns the dispatcher, which then receives ThumbButtonIndex at every click.
void AddThumbButtons(TWin7TaskBar* taskBar, HWND hwnd, const TThumbButtonSource& source);
