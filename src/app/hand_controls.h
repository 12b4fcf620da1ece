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
    // show the panel and the limits. A panel that reports no levels cannot be set by hand: the
    // trackbars then show 0 and take no input, and the limits the user chose survive the run.
    void Attach(DaylumeView& view, TSysDisplay& display);
    // After the way out has begun, the controls have nothing to steer.
    void Detach();

    // The handlers of the three trackbars (for the user's moves; the trackbar then shows where the
    // move ended) and of the interval list.
    void BrightCurChanged();
    void BrightMaxChanged();
    void BrightMinChanged();
    void IntervalPicked(int item);

private:
    bool Live() const { return FLimits && FLive; }

    TAppState& FState;
    TSettingsKeeper& FSettings;
    LimitQueries& FQueries;
    DaylumeView* FView = nullptr;
    std::unique_ptr<Trackbar> FCur;
    std::unique_ptr<Trackbar> FMax;
    std::unique_ptr<Trackbar> FMin;
    std::unique_ptr<TLimitControls> FLimits;
    bool FLive = false;
};
