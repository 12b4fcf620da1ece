#pragma once

#include "core/app_state.h"

#include <QIcon>
#include <QString>

#include <functional>

class TWin7TaskBar;

// The taskbar operation. The program runs it whenever what it shows may have changed (the minute's
// tick, a mode, the window shown); taskBar may be nullptr, and then it does nothing.

// The names of the overlay icons the operation asks the window for.
inline constexpr const char* OverlayIconNames[3] = {"Overlay_Sun", "Overlay_PauseMode", "Overlay_GameMode"};

// Shows the modes and the day's place on the curve:
// - progress state: indeterminate with Pause and Game mode both on, paused with Pause mode alone,
//   error with Game mode alone, normal otherwise;
// - progress value: CurveIndex of the number of curve slots. The index is widened with its sign
//   and then taken as unsigned, so -1 (before the first slot) becomes the largest 64-bit count;
// - overlay: the Game-mode icon when Game mode is on, else the Pause-mode icon when Pause mode is
//   on, else the sun, described as "Overlay State". loadIcon gives the icon of one of
//   OverlayIconNames; it is asked again only when the mode shown changes.
void UpdateTaskbarState(TWin7TaskBar* taskBar, const TAppState& state,
                        const std::function<QIcon(const QString& name)>& loadIcon);
