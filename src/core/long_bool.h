#pragma once

#include <cstdint>

// A 32-bit Boolean whose true value has all bits set, as the settings file's "AutoProxy" keeps it.
class TLongBool {
public:
    constexpr TLongBool() = default;
    constexpr TLongBool(bool value) : FBits(value ? -1 : 0) {}  // NOLINT: converts like bool

    constexpr operator bool() const { return FBits != 0; }  // NOLINT
    constexpr std::int32_t Bits() const { return FBits; }

private:
    std::int32_t FBits = 0;
};
