#pragma once

#include "core/app_state.h"
#include "curve/curve_followers.h"
#include "curve/panel_port.h"

#include <cstdint>

// What the panel gets while the screen saver runs: the lower limit, and when it ends, the mains
// brightness it had when it began. Every screen saver dims, however often one follows another;
// a panel already at the lower limit is not written to either way. Only the mains value takes
// part; the battery value is left alone.
class TScreenSaverDimming {
public:
    // All must outlive this object; followers may be nullptr (none): they are dimmed and given back
    // with the panel.
    TScreenSaverDimming(const TAppState& state, PanelPort& panel, CurveFollowers* followers = nullptr)
        : FState(state), FPanel(panel), FFollowers(followers) {}

    // The screen saver began: holds the mains value the panel was last given and dims to the
    // lower limit. Nothing when it runs already.
    void Started();
    // The screen saver ended: the value held is put back, unless the panel shows it already.
    void Ended();

private:
    const TAppState& FState;
    PanelPort& FPanel;
    CurveFollowers* FFollowers;
    bool FDimmed = false;
    std::uint8_t FHeld = 0;
};
