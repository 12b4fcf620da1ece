#pragma once

#include "display/gamma_ramp.h"

#include <vector>

struct _XDisplay;

// The gamma ramps of an X11 screen through XRandR, one per CRTC. Every CRTC's own ramp is saved when
// the backend is created; Read gives the first CRTC's ramp brought to 256 entries; Write resamples
// the 256 entries to each CRTC's gamma size; RestoreSaved puts every CRTC's own ramp back once
// Write has changed them, and otherwise leaves them to whoever set them since. Without
// a display, without RandR 1.3 or without a CRTC that has a gamma ramp it behaves as
// TUnavailableGammaRamp: reads and writes fail and there is nothing to put back.
class TXRandrGammaRamp final : public GammaRamp {
public:
    // display: an open connection owned by the caller, which outlives this backend.
    explicit TXRandrGammaRamp(_XDisplay* display);
    ~TXRandrGammaRamp() override;

    bool Read(TGammaRamp& ramp) override;
    bool Write(const TGammaRamp& ramp) override;
    void RestoreSaved() override;

private:
    struct TCrtcRamp;

    _XDisplay* FDisplay = nullptr;
    std::vector<TCrtcRamp> FCrtcs;  // every CRTC with a gamma ramp, with its ramp at creation
    bool FWritten = false;          // whether Write has changed the ramps since they were saved
};
