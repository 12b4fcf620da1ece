#pragma once

#include "core/app_state.h"
#include "core/clock.h"
#include "curve/curve_followers.h"
#include "curve/panel_port.h"

#include <cstdint>
#include <utility>
#include <vector>

// What the cycle needs of the main window.
class CycleWindow {
public:
    virtual ~CycleWindow() = default;

    // Moves the current-brightness trackbar to show position (the panel is already there).
    virtual void SetBrightCurPosition(int position) = 0;
    // Refreshes the status texts and the chart.
    virtual void DisplayInfo() = 0;
    // Asks the location script for fresh data; returns when the script has answered.
    virtual void QueryInfo() = 0;
    // Asks the location script for today's curve with the coordinates known (no network); returns
    // when the script has answered.
    virtual void RefreshCurve() = 0;
};

// The adjustment cycle: finds today's sun times, lays out today's slots, applies the slot that
// begins now, holds the lower limit outside the daylight span, keeps the battery brightness in
// line with the battery option, and asks for fresh data when the table has no row for today. On
// the first run of a new day it asks for that day's curve, so that the curve follows the sun of
// every day and not the day of the last full query.
//
// Each value it applies to the panel is first moved by the state's AmbientShift (the room's light),
// within the lower and the upper limit, and then, with the state's HonourManual, shifted by its
// ManualOffset (the user's difference to the curve), within 0..100. The followers get the curve's
// own value.
class TAdjustmentCycle {
public:
    // Which slot a run applies.
    enum class TRun {
        Start,    // the nearest slot within one interval of now, the lowest index winning
        Tick,     // only the slot that begins in this minute
        CatchUp,  // the slot running now: after a wake, or when a mode or the screen saver ends
    };

    TAdjustmentCycle(TAppState& state, PanelPort& panel, CycleWindow& window, const Clock& clock);

    // The displays that follow what the curve asks for, besides the panel; nullptr: none.
    void SetFollowers(CurveFollowers* followers) { FFollowers = followers; }

    // One run. True when today's row was found and processed.
    bool CheckState(TRun run);
    bool CheckState(bool first) { return CheckState(first ? TRun::Start : TRun::Tick); }

private:
    // Lays out today's slot times from rise, unless the last run laid them out for the same sunrise,
    // slot count and interval and they are still in the state as it left them.
    void LayOutSlots(TTime rise);
    // The index of the slot to apply now, or -1.
    int MatchingSlot(TRun run, std::int64_t dateMs, std::int64_t nowMs) const;
    int TodayRow(std::int64_t day) const;
    std::uint8_t Shifted(int value) const;
    void HoldMinimum();
    void BatteryStep();

    TAppState& FState;
    PanelPort& FPanel;
    CycleWindow& FWindow;
    const Clock& FClock;
    CurveFollowers* FFollowers = nullptr;

    // What the slot times were last laid out from, and each slot's time of day (milliseconds) with
    // its index, in that order. A tick then costs the same at one-minute slots as at an hour's:
    // the day's 1440 slots are laid out once, not every minute, and the slot that begins this
    // minute is looked up rather than searched for.
    struct TLayout {
        bool Valid = false;
        TTime Rise = 0.0;
        std::size_t Count = 0;
        std::int32_t Interval = 0;
        TTime First = 0.0;
        TTime Last = 0.0;
        std::vector<std::pair<std::int64_t, int>> Starts;
    };
    TLayout FLayout;
};
