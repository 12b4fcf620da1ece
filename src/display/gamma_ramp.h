#pragma once

#include <array>
#include <cstdint>
#include <vector>

// A display gamma ramp: 256 red entries, then 256 green, then 256 blue; entry i is the output
// level (0..65535) for input intensity i.
using TGammaRamp = std::array<std::uint16_t, 768>;

// The screen's gamma ramp. A backend with several outputs (CRTCs) saves each output's own ramp
// when it is created and can put them all back.
class GammaRamp {
public:
    virtual ~GammaRamp() = default;

    // The screen's present ramp (the first output's, brought to 256 entries); false when there is
    // no ramp to read.
    virtual bool Read(TGammaRamp& ramp) = 0;

    // Applies the ramp to every output, resampled to each output's own gamma size; false when
    // nothing could be written.
    virtual bool Write(const TGammaRamp& ramp) = 0;

    // Puts back each output's own ramp as it was when the backend was created, when Write has
    // changed the ramps since; otherwise the ramps stay as they are, for another program (a night
    // light) may have set them meanwhile.
    virtual void RestoreSaved() = 0;
};

// No gamma ramp to be had (a Wayland session, no display): reads fail, so nothing is written back.
class TUnavailableGammaRamp final : public GammaRamp {
public:
    bool Read(TGammaRamp&) override { return false; }
    bool Write(const TGammaRamp&) override { return false; }
    void RestoreSaved() override {}
};

// A colour-tinted ramp: color is 0xRRGGBB, gamma a gamma number in tenths (0 or less counts as 1).
// Entries 1..255 of each colour are set; entry 0 keeps the value of base.
TGammaRamp BuildColorGammaRamp(const TGammaRamp& base, std::uint32_t color, int gamma);

// One colour (0 red, 1 green, 2 blue) of a 256-entry ramp spread over size entries, for outputs
// whose gamma size is not 256 (linear interpolation between neighbouring entries; size 256 gives
// the entries unchanged). Entry j of the 256 sits at j * size / 256, so a size that is a multiple
// of 256 keeps every entry and SetRampChannelFrom gives them back exactly. Size 0 or less, or
// another channel, gives no entries.
std::vector<std::uint16_t> ResampleRampChannel(const TGammaRamp& ramp, int channel, int size);

// The reverse: size entries of one colour brought to 256. Size 0 or less, no entries or another
// channel leaves the ramp as it is.
void SetRampChannelFrom(TGammaRamp& ramp, int channel, const std::uint16_t* entries, int size);
