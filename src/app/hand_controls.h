#pragma once

#include "core/app_state.h"
#include "curve/limit_controls.h"

#include <memory>

class DaylumeView;
class TSettingsKeeper;
class TSysDisplay;

// What the user sets by hand in the window: the current brightness and the two limits on their
// trackbars, and the interval in its list. The rules are TLimitControls'; this joins them to the
// window's trackbars and keeps what the user chose in the settings.
class THandControls {
public:
    // All references must outlive this object.
    THandControls(TAppState& state, TSettingsKeeper& settings, LimitQueries& queries);
    ~THandControls();

    // The window and the display component are there: the trackbars step by the panel's levels and
    // show the panel and the limits (each position that changes runs its handler, as a user's move
    // would). A panel that reports no levels cannot be set by hand: the trackbars then show 0
    // without running their handlers, so the limits the user chose survive the run, and the
    // program's own moves of them steer nothing either.
    void Attach(DaylumeView& view, TSysDisplay& display);
    // After the way out has begun, the controls have nothing to steer.
    void Detach();

    // The handlers of the three trackbars and the interval list.
    void BrightCurChanged();
    void BrightMaxChanged();
    void BrightMinChanged();
    void IntervalPicked(int item);

private:
    bool Live() const { return FLimits && FLive; }

    TAppState& FState;
    TSettingsKeeper& FSettings;
    LimitQueries& FQueries;
    std::unique_ptr<Trackbar> FCur;
    std::unique_ptr<Trackbar> FMax;
    std::unique_ptr<Trackbar> FMin;
    std::unique_ptr<TLimitControls> FLimits;
    bool FLive = false;
};
