/*
 * Passes the user's moves of the brightness trackbars and picks in the interval list to the limit
 * rules. Attach builds those rules over the view's trackbars and the display, then loads the
 * starting positions. A trackbar handler runs the matching rule and writes the position it returns
 * back to the view.
 */
#include "app/hand_controls.h"

#include "app/daylume_view.h"
#include "app/settings_keeper.h"
#include "display/sys_display.h"

namespace {

// A trackbar of the window as the limit rules see it.
class TViewTrackbar final : public Trackbar {
public:
    TViewTrackbar(DaylumeView& view, DaylumeView::TTrackbar which) : FView(view), FWhich(which) {}
    int Position() const override { return FView.TrackbarPosition(FWhich); }

private:
    DaylumeView& FView;
    DaylumeView::TTrackbar FWhich;
};

using TTrackbar = DaylumeView::TTrackbar;

}  // namespace

THandControls::THandControls(TAppState& state, TSettingsKeeper& settings, LimitQueries& queries)
    : FState(state), FSettings(settings), FQueries(queries) {}

THandControls::~THandControls() = default;

void THandControls::Attach(DaylumeView& view, TSysDisplay& display) {
    FView = &view;
    FCur = std::make_unique<TViewTrackbar>(view, TTrackbar::BrightCur);
    FMax = std::make_unique<TViewTrackbar>(view, TTrackbar::BrightMax);
    FMin = std::make_unique<TViewTrackbar>(view, TTrackbar::BrightMin);
    // The rules work on the three adapters, so those are made first.
    FLimits = std::make_unique<TLimitControls>(FState, display, *FCur, *FMax, *FMin, FQueries);
    FLive = display.CanSetBrightness();
    if (FLive) {
        view.EnableTrackbars(TrackbarStep(display.LevelsCount()));
        // Loading positions this way runs no change handler, so it does not count as the user's
        // move.
        view.SetTrackbarPosition(TTrackbar::BrightCur, display.ACBrightness());
        view.SetTrackbarPosition(TTrackbar::BrightMin, FState.BrightnessMin);
        view.SetTrackbarPosition(TTrackbar::BrightMax, FState.BrightnessMax);
    } else {
        view.DisableTrackbars();
    }
}

// Only the rules go, while the view pointer and adapters stay; IntervalPicked does nothing from
// then on.
void THandControls::Detach() {
    FLimits.reset();
}

void THandControls::BrightCurChanged() {
    if (Live()) {
        // The rule's answer may differ from where the user left the trackbar, and showing it does
        // not call this handler again.
        FView->SetTrackbarPosition(TTrackbar::BrightCur, FLimits->trackbarBrightCurChange());
    }
}

void THandControls::BrightMaxChanged() {
    if (Live()) {
        FView->SetTrackbarPosition(TTrackbar::BrightMax, FLimits->trackbarBrightMaxChange());
        // Moves before the program has started are applied but not passed on for saving.
        if (FState.Started) {
            FSettings.Changed();
        }
    }
}

void THandControls::BrightMinChanged() {
    if (Live()) {
        FView->SetTrackbarPosition(TTrackbar::BrightMin, FLimits->trackbarBrightMinChange());
        if (FState.Started) {
            FSettings.Changed();
        }
    }
}

// Asks for the rules alone, not Live, so the interval does not depend on that check.
void THandControls::IntervalPicked(int item) {
    if (FLimits) {
        FLimits->cbbCheckIntervalUnitChange(item);
        FSettings.Changed();
    }
}
