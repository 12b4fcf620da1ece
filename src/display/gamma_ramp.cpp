#include "display/gamma_ramp.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

constexpr int RampSize = 256;
constexpr double MaxLevel = 65535.0;

// Output levels are computed in double and may be huge, infinite or (in principle) NaN; converting
// such a value to an integer is undefined, so it is limited while still a double. NaN gives 0.
std::uint16_t ClampLevel(double level) {
    if (!(level > 0.0)) {
        return 0;
    }
    if (level >= MaxLevel) {
        return 65535;
    }
    return static_cast<std::uint16_t>(level);  // truncates, as the ramp formulas want
}

bool ValidChannel(int channel) {
    return channel >= 0 && channel < 3;
}

}  // namespace

TGammaRamp BuildColorGammaRamp(const TGammaRamp& base, std::uint32_t color, int gamma) {
    // A gamma number of 0 or less has no curve (1 / 0 and 0-th powers); such a value can only come
    // from a hand-edited setting, so it is read as the flattest curve there is, 1.
    const double exponent = std::max(gamma, 1) * 0.1;
    // The scale is deliberately single precision: a colour's levels are pinned to the ones this scale
    // gives, and a double scale moves a few of them by one.
    const float scale = static_cast<float>(std::pow(MaxLevel, 1.0 / exponent));
    const int intensities[3] = {static_cast<int>((color >> 16) & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                                static_cast<int>(color & 0xFF)};
    TGammaRamp ramp = base;
    for (int channel = 0; channel < 3; ++channel) {
        for (int i = 1; i < RampSize; ++i) {
            const double level = std::pow(intensities[channel] * i / static_cast<double>(scale), exponent);
            ramp[channel * RampSize + i] = ClampLevel(std::trunc(level));
        }
    }
    return ramp;
}

// Entry j of the 256 lines up with position j * size / 256 of the other ramp. With that alignment
// a size that is a multiple of 256 (the usual 1024 or 4096) holds every one of the 256 entries
// exactly, so reading back what was written gives the same ramp; it also never divides by
// size - 1, so a one-entry ramp needs no special case.
std::vector<std::uint16_t> ResampleRampChannel(const TGammaRamp& ramp, int channel, int size) {
    std::vector<std::uint16_t> entries;
    if (size <= 0 || !ValidChannel(channel)) {
        return entries;
    }
    const std::uint16_t* source = ramp.data() + channel * RampSize;
    entries.resize(static_cast<std::size_t>(size));
    for (int k = 0; k < size; ++k) {
        const double position = static_cast<double>(k) * RampSize / size;
        const int low = std::min(static_cast<int>(position), RampSize - 1);
        const int high = std::min(low + 1, RampSize - 1);
        const double fraction = position - low;
        const double level = source[low] + (source[high] - source[low]) * fraction;
        entries[static_cast<std::size_t>(k)] = ClampLevel(std::round(level));
    }
    return entries;
}

void SetRampChannelFrom(TGammaRamp& ramp, int channel, const std::uint16_t* entries, int size) {
    if (size <= 0 || entries == nullptr || !ValidChannel(channel)) {
        return;
    }
    std::uint16_t* target = ramp.data() + channel * RampSize;
    for (int j = 0; j < RampSize; ++j) {
        const double position = static_cast<double>(j) * size / RampSize;
        const int low = std::min(static_cast<int>(position), size - 1);
        const int high = std::min(low + 1, size - 1);
        const double fraction = position - low;
        const double level = entries[low] + (entries[high] - entries[low]) * fraction;
        target[j] = ClampLevel(std::round(level));
    }
}
