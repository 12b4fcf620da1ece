/*
 * Dims the panel and its followers once per screen-saver run and restores them afterwards, with
 * FDimmed pairing the two calls.
 */
#include "curve/screen_saver_dimming.h"

void TScreenSaverDimming::Started() {
    if (FDimmed) {
        return;
    }
    FDimmed = true;
    // Taken before the write below, which would replace the last-given value with the lower limit.
    FHeld = FPanel.LastACBrightness();
    if (FHeld != FState.BrightnessMin) {
        FPanel.SetACBrightness(FState.BrightnessMin);
    }
    if (FFollowers != nullptr) {
        FFollowers->SetDimmed(true, FState.BrightnessMin);
    }
}

void TScreenSaverDimming::Ended() {
    if (!FDimmed) {
        return;
    }
    FDimmed = false;
    if (FPanel.LastACBrightness() != FHeld) {
        FPanel.SetACBrightness(FHeld);
    }
    if (FFollowers != nullptr) {
        FFollowers->SetDimmed(false, FState.BrightnessMin);
    }
}
