#pragma once

#include "core/app_state.h"

#include <cstdint>

// The user's hand on the curve: a brightness set outside the program (keys, the desktop's slider)
// becomes a difference to the curve, which every value the curve applies later carries, until a
// new curve replaces the one it was a difference to. The difference lives in the state
// (ManualOffset); the state's HonourManual switches the rule off.
class TManualOffset {
public:
    explicit TManualOffset(TAppState& state) : FState(state) {}

    // The panel shows shown where the program asked for requested. While a mode holds the panel the
    // curve is not running, and the change is no difference to it. Within -100..100.
    void Learn(int shown, int requested);
    // A new curve: the difference to the old one no longer applies.
    void Drop();
    // value (percent) as the curve applies it now: shifted by the difference, within 0..100.
    std::uint8_t Apply(int value) const;
    // The difference that Apply adds now (0 with HonourManual off).
    int Offset() const { return FState.HonourManual ? FState.ManualOffset : 0; }

private:
    TAppState& FState;
};
