#include "curve/limit_controls.h"

#include <algorithm>

namespace {

// Where a trackbar that is set to value ends up.
int TrackbarClamp(int value) {
    return std::clamp(value, 0, 100);
}

// The level step of a trackbar dragged to position, away from what it stood for before (from: the
// panel's brightness for the current trackbar, the old limit for the limit trackbars): one level
// up from that value when dragged above it; then one level down when the result still lies below
// it. The neighbours are taken from the index GetBrightnessIndex finds for the old value, which
// for a value between two levels is the higher one, so an upward step from there skips that
// level. A neighbour outside the list reads 50, as Levels has it; with the display's own level
// list (0 to 100) that happens only for limits above 100 from a hand-edited settings file.
// from is called afresh at each look, so that the panel is read from the device each time.
template <typename From>
int StepOneLevel(const PanelPort& panel, int position, From from) {
    const int k = panel.GetBrightnessIndex(from());
    if (position > from()) {
        position = TrackbarClamp(panel.Levels(k + 1));
    }
    if (from() > position) {
        position = TrackbarClamp(panel.Levels(k - 1));
    }
    return position;
}

}  // namespace

TLimitControls::TLimitControls(TAppState& state, PanelPort& panel, Trackbar& trackbarBrightCur,
                               Trackbar& trackbarBrightMax, Trackbar& trackbarBrightMin, LimitQueries& queries)
    : FState(state),
      FPanel(panel),
      FBrightCur(trackbarBrightCur),
      FBrightMax(trackbarBrightMax),
      FBrightMin(trackbarBrightMin),
      FQueries(queries) {}

bool TLimitControls::StepsByLevels() const {
    // Without levels there is nothing to step along (every neighbour would read 50); the
    // trackbars then move freely, so that the window's zeroing of them at start-up gives limits of
    // 0 whatever UsingLCDLevel says.
    return FState.UsingLCDLevel != 0 && FPanel.CanSetBrightness();
}

int TLimitControls::trackbarBrightCurChange() {
    int position = FBrightCur.Position();
    if (FPanel.ACBrightness() == position) {
        return position;
    }
    if (StepsByLevels()) {
        position = StepOneLevel(FPanel, position, [this] { return int{FPanel.ACBrightness()}; });
    }
    if (position < FBrightMin.Position()) {
        position = FBrightMin.Position();
    } else if (position > FBrightMax.Position()) {
        position = FBrightMax.Position();
    }

    const auto value = static_cast<std::uint8_t>(position);
    FPanel.SetBrightnessNor(value);
    FPanel.SetACBrightness(value);
    FState.BrightnessNor = value;
    return position;
}

int TLimitControls::trackbarBrightMaxChange() {
    const int limit = FState.BrightnessMax;
    int position = FBrightMax.Position();
    if (position == limit) {
        return position;
    }
    if (StepsByLevels()) {
        position = StepOneLevel(FPanel, position, [limit] { return limit; });
    }
    position = std::max(position, FBrightMin.Position());

    // The limit goes in place before the query, which hands it to the location script. The script
    // is asked even when the lower limit held the trackbar back to the old value: the user did
    // move it.
    const auto value = static_cast<std::uint8_t>(position);
    FState.BrightnessMax = value;
    FQueries.QueryInfoLocal();
    return position;
}

int TLimitControls::trackbarBrightMinChange() {
    const int limit = FState.BrightnessMin;
    int position = FBrightMin.Position();
    if (position == limit) {
        return position;
    }
    if (StepsByLevels()) {
        position = StepOneLevel(FPanel, position, [limit] { return limit; });
    }
    position = std::min(position, FBrightMax.Position());

    // As for the upper limit. The panel is left where it is: the new lower limit reaches it
    // through the adjustment cycle and the screen-saver handling.
    const auto value = static_cast<std::uint8_t>(position);
    FState.BrightnessMin = value;
    FQueries.QueryInfoLocal();
    return position;
}

void TLimitControls::cbbCheckIntervalUnitChange(int itemIndex) {
    // The new spacing takes effect when the script's curve is laid out at the next cycle; the
    // one-minute timer stays as it is.
    FState.CheckInterval = IntervalForIndex(itemIndex);
    FQueries.QueryInfo();
}

int TrackbarStep(int levelsCount) {
    return 100 / std::max(levelsCount, 1) + 1;
}

int IntervalIndexFor(std::int32_t checkInterval) {
    const auto found = std::find(CheckIntervals.begin(), CheckIntervals.end(), checkInterval);
    return found == CheckIntervals.end() ? 0 : static_cast<int>(found - CheckIntervals.begin());
}

std::int32_t IntervalForIndex(int index) {
    if (index < 0 || index >= static_cast<int>(CheckIntervals.size())) {
        return DefaultCheckInterval;
    }
    return CheckIntervals[static_cast<std::size_t>(index)];
}
