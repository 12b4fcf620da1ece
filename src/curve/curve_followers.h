#pragma once

#include <cstdint>

// The displays beside the built-in panel that follow the curve (external monitors), as the cycle
// and the screen-saver dimming drive them. They get what the curve asks for, before the panel's
// own difference to the curve (that one is the user's hand on the panel); each shifts it by its
// own offset. Calls return at once: a monitor's link is slow, and its writes happen elsewhere.
class CurveFollowers {
public:
    virtual ~CurveFollowers() = default;

    // The curve asks for value now (percent): a slot, or the lower limit outside the day.
    virtual void Follow(std::uint8_t value) = 0;
    // The screen saver began (dimmed: each follower goes to lower, shifted by its own offset) or
    // ended (each goes back to what it followed before).
    virtual void SetDimmed(bool dimmed, std::uint8_t lower) = 0;
};
