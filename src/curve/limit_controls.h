#pragma once

#include "core/app_state.h"
#include "curve/panel_port.h"

#include <cstdint>

// One of the window's three brightness trackbars, as the handlers below see it: where it stands,
// in percent on a range of 0 to 100. The handlers never move a trackbar themselves: each returns
// the position its trackbar is to show, and the window shows it without running a handler again.
class Trackbar {
public:
    virtual ~Trackbar() = default;

    virtual int Position() const = 0;
};

// The two location queries that a new limit or slot spacing asks for. Both run the location
// script, which replaces the curve, and then refresh the information display and the chart; both
// do nothing without a script engine.
class LimitQueries {
public:
    virtual ~LimitQueries() = default;

    // The full query, proxy detection included, with no extra arguments.
    virtual void QueryInfo() = 0;
    // The query with the stored location.
    virtual void QueryInfoLocal() = 0;
};

// The change handlers of the current-brightness trackbar, the two limit trackbars and the
// interval list. The current trackbar sets the panel at once; a limit or an interval asks the
// location script for a new curve. With UsingLCDLevel on (and a panel that reports levels), a
// trackbar moves exactly one panel level from where it stood, in the direction it was dragged,
// however far the thumb went. Each handler runs for a move by the user only, and returns the
// position that trackbar is to show. Everything runs on the user-interface thread.
class TLimitControls {
public:
    // All references must outlive this object.
    TLimitControls(TAppState& state, PanelPort& panel, Trackbar& trackbarBrightCur, Trackbar& trackbarBrightMax,
                   Trackbar& trackbarBrightMin, LimitQueries& queries);

    // Sets the panel's AC brightness, BrightnessNor and the brightness Game mode returns to the
    // position, after the level step and within the positions of the two limit trackbars, and
    // returns it. Nothing happens while the trackbar already shows the panel's brightness. The
    // curve is left alone: the next slot of the adjustment cycle overrides the panel again.
    int trackbarBrightCurChange();
    // Sets BrightnessMax to the position, after the level step and never below the lower limit
    // trackbar, asks for a curve within the new limits (QueryInfoLocal, once) and returns it.
    // Nothing happens while the position equals BrightnessMax. Neither the current trackbar nor
    // the panel moves.
    int trackbarBrightMaxChange();
    // The mirror image for BrightnessMin, never above the upper limit trackbar.
    int trackbarBrightMinChange();
    // Sets CheckInterval from the picked item (IntervalForIndex) and runs the full query once. Only
    // the user's pick runs this; the window's own selection at start-up does not.
    void cbbCheckIntervalUnitChange(int itemIndex);

private:
    // Whether the trackbars move by panel levels.
    bool StepsByLevels() const;

    TAppState& FState;
    PanelPort& FPanel;
    Trackbar& FBrightCur;
    Trackbar& FBrightMax;
    Trackbar& FBrightMin;
    LimitQueries& FQueries;
};

// The line size, page size and tick spacing of the three brightness trackbars for a panel with
// levelsCount levels: 100 / levelsCount + 1 (11 levels give 10, 101 give 1, 1 gives 101). A panel
// without levels (0, or a nonsensical negative count) is taken as one level, 101: its trackbars
// are disabled anyway, and this keeps the step positive and never divides by zero.
int TrackbarStep(int levelsCount);

// The item of the interval list that shows checkInterval minutes: 5, 10, 15, 20, 30, 45 and 60
// give 0 to 6. Any other interval shows item 0, "5 Minutes"; the settings never hold one, since
// reading them turns it into 5 (UsableCheckInterval).
int IntervalIndexFor(std::int32_t checkInterval);

// The minutes of an item of the interval list; 5 for an index outside 0..6 (no item selected).
// The mapping goes by index, so translated item texts do not matter.
std::int32_t IntervalForIndex(int index);
