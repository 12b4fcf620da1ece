/*
 * Learn accumulates the hand-set difference in the state, Drop clears it and Apply adds it to
 * curve values.
 */
#include "curve/manual_offset.h"

#include <QLoggingCategory>

#include <algorithm>

// The program's own rules, where the user's hand is one.
Q_LOGGING_CATEGORY(lcHand, "daylume.app")

void TManualOffset::Learn(int shown, int requested) {
    if (FState.PauseMode || FState.GameMode) {
        return;
    }
    // A requested value from Apply already carries the old difference, so the gap adds to it: 10 +
    // 55 - 60 gives 5.
    FState.ManualOffset = std::clamp(FState.ManualOffset + shown - requested, -100, 100);
    qCInfo(lcHand, "the curve follows the brightness set by hand: %+d%%", FState.ManualOffset);
}

void TManualOffset::Drop() {
    if (FState.ManualOffset != 0) {
        qCInfo(lcHand, "a new curve: the brightness set by hand (%+d%%) no longer applies", FState.ManualOffset);
        FState.ManualOffset = 0;
    }
}

std::uint8_t TManualOffset::Apply(int value) const {
    const int offset = Offset();
    // Only a shifted value is clamped; 120 without an offset stays 120.
    return static_cast<std::uint8_t>(offset == 0 ? value : std::clamp(value + offset, 0, 100));
}
