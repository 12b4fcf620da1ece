/*
 * Reads, sets and puts back X gamma ramps through RandR. The constructor checks the extension,
 * then copies each usable CRTC's ramp into FCrtcs; Read, Write and RestoreSaved give up early
 * while that list is empty or once the connection is lost. Write sets FWritten, and RestoreSaved
 * puts the copies back only while that flag is set. Both send their ramps through SetCrtcGamma and
 * flush once at the end.
 */
#include "display/x11/xrandr_gamma_ramp.h"

#include "display/display_log.h"
#include "display/x11/x_connection.h"

#include <algorithm>
#include <cstdint>
#include <memory>

// After the Qt headers: Xlib's macros (Bool, Status, None, ...) would clash with them.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace {

// XRandR allocates these structures itself, so they must go back through its own free functions,
// not delete. unique_ptr skips the deleter for a null pointer, so a failed call needs no extra
// care.
struct TFreeScreenResources {
    void operator()(XRRScreenResources* resources) const { XRRFreeScreenResources(resources); }
};
struct TFreeGamma {
    void operator()(XRRCrtcGamma* gamma) const { XRRFreeGamma(gamma); }
};
using ScreenResourcesPtr = std::unique_ptr<XRRScreenResources, TFreeScreenResources>;
using GammaPtr = std::unique_ptr<XRRCrtcGamma, TFreeGamma>;

// XRRGetScreenResourcesCurrent, which reads the CRTCs without making the server probe every output
// again (a probe can take a noticeable time and make some panels flicker), came with RandR 1.3.
bool HasRandr13(Display* display) {
    int eventBase = 0;
    int errorBase = 0;
    if (!XRRQueryExtension(display, &eventBase, &errorBase)) {
        qCInfo(lcDisplay) << "The X server has no RandR extension; gamma ramps are unavailable";
        return false;
    }
    int major = 0;
    int minor = 0;
    // Major is compared first, so minor counts only within version 1: 1.2 is refused, while 1.3
    // and 2.0 pass.
    if (!XRRQueryVersion(display, &major, &minor) || major < 1 || (major == 1 && minor < 3)) {
        qCInfo(lcDisplay).nospace() << "The X server has RandR " << major << "." << minor
                                    << ", older than 1.3; gamma ramps are unavailable";
        return false;
    }
    return true;
}

// One CRTC's ramp; the three channels hold size entries each.
void SetCrtcGamma(Display* display, RRCrtc crtc, int size, const unsigned short* red, const unsigned short* green,
                  const unsigned short* blue) {
    // XRRAllocGamma gives room for size entries in each channel, so the copies below must use that
    // same size. The structure is freed on return, which is fine because XRRSetCrtcGamma copies
    // the entries into its request.
    GammaPtr gamma(XRRAllocGamma(size));
    if (!gamma) {
        qCWarning(lcDisplay) << "No memory for a gamma ramp of" << size << "entries for CRTC" << crtc;
        return;
    }
    std::copy(red, red + size, gamma->red);
    std::copy(green, green + size, gamma->green);
    std::copy(blue, blue + size, gamma->blue);
    XRRSetCrtcGamma(display, crtc, gamma.get());
}

}  // namespace

// Defined here so that the header needs no RandR types.
struct TXRandrGammaRamp::TCrtcRamp {
    RRCrtc Crtc = 0;
    int Size = 0;
    std::vector<unsigned short> Red;
    std::vector<unsigned short> Green;
    std::vector<unsigned short> Blue;
};

TXRandrGammaRamp::TXRandrGammaRamp(Display* display) {
    if (display == nullptr) {
        qCInfo(lcDisplay) << "No X display; gamma ramps are unavailable";
        return;
    }
    if (!HasRandr13(display)) {
        return;
    }
    // Set only after the RandR check. On the earlier returns it stays null, but FCrtcs is then
    // empty too, and the other methods stop at that before they use the display.
    FDisplay = display;

    ScreenResourcesPtr resources(XRRGetScreenResourcesCurrent(display, DefaultRootWindow(display)));
    if (!resources) {
        qCWarning(lcDisplay) << "RandR gave no screen resources; gamma ramps are unavailable";
        return;
    }
    for (int i = 0; i < resources->ncrtc; ++i) {
        const RRCrtc crtc = resources->crtcs[i];
        if (XRRGetCrtcGammaSize(display, crtc) <= 0) {
            continue;  // a CRTC without a ramp of its own; there is nothing to set or put back
        }
        GammaPtr gamma(XRRGetCrtcGamma(display, crtc));
        if (!gamma || gamma->size <= 0) {
            qCWarning(lcDisplay) << "The gamma ramp of CRTC" << crtc << "could not be read; it is left alone";
            continue;
        }
        // The ramp is kept at the CRTC's own size, so putting it back loses nothing.
        const int size = gamma->size;
        // The vectors take copies, because gamma is freed at the end of each pass and the saved
        // ramps must last as long as the object.
        FCrtcs.push_back({crtc, size, std::vector<unsigned short>(gamma->red, gamma->red + size),
                          std::vector<unsigned short>(gamma->green, gamma->green + size),
                          std::vector<unsigned short>(gamma->blue, gamma->blue + size)});
    }
    if (FCrtcs.empty() || XConnectionLost()) {
        qCInfo(lcDisplay) << "No CRTC of the X screen has a gamma ramp; gamma ramps are unavailable";
    } else {
        qCInfo(lcDisplay) << "Saved the gamma ramps of" << FCrtcs.size() << "CRTC(s), first of size"
                          << FCrtcs.front().Size;
    }
}

// Must stand where TCrtcRamp is complete: the vector's destructor needs the full type, which the
// header only declares.
TXRandrGammaRamp::~TXRandrGammaRamp() = default;

bool TXRandrGammaRamp::Read(TGammaRamp& ramp) {
    if (FCrtcs.empty() || XConnectionLost()) {
        return false;
    }
    // Asks the server for the ramp in force now, not the copy saved at creation, so the result
    // includes what Write or another program has set since. Channels 0, 1 and 2 are red, green and
    // blue, as in Write.
    const TCrtcRamp& first = FCrtcs.front();
    GammaPtr gamma(XRRGetCrtcGamma(FDisplay, first.Crtc));
    if (!gamma || gamma->size <= 0) {
        qCWarning(lcDisplay) << "The gamma ramp of CRTC" << first.Crtc << "could not be read";
        return false;
    }
    SetRampChannelFrom(ramp, 0, gamma->red, gamma->size);
    SetRampChannelFrom(ramp, 1, gamma->green, gamma->size);
    SetRampChannelFrom(ramp, 2, gamma->blue, gamma->size);
    return true;
}

bool TXRandrGammaRamp::Write(const TGammaRamp& ramp) {
    if (FCrtcs.empty() || XConnectionLost()) {
        return false;
    }
    // Each CRTC gets the ramp at its own saved size: one with Size 1024 is sent 1024 entries per
    // channel, whatever its neighbours use.
    for (const TCrtcRamp& crtc : FCrtcs) {
        const std::vector<std::uint16_t> red = ResampleRampChannel(ramp, 0, crtc.Size);
        const std::vector<std::uint16_t> green = ResampleRampChannel(ramp, 1, crtc.Size);
        const std::vector<std::uint16_t> blue = ResampleRampChannel(ramp, 2, crtc.Size);
        SetCrtcGamma(FDisplay, crtc.Crtc, crtc.Size, red.data(), green.data(), blue.data());
    }
    // The requests may still sit in Xlib's output buffer; without the flush the change could wait
    // until some later call sends them.
    XFlush(FDisplay);
    FWritten = true;
    return true;
}

void TXRandrGammaRamp::RestoreSaved() {
    if (FCrtcs.empty() || XConnectionLost()) {
        return;
    }
    if (!FWritten) {
        // Not ours to put back: a night-light tool may have set the ramps since we saved them.
        qCInfo(lcDisplay) << "The gamma ramps were not changed by us; they are left as they are";
        return;
    }
    for (const TCrtcRamp& crtc : FCrtcs) {
        SetCrtcGamma(FDisplay, crtc.Crtc, crtc.Size, crtc.Red.data(), crtc.Green.data(), crtc.Blue.data());
    }
    XFlush(FDisplay);
    // A second call without a Write in between changes nothing. The saved copies stay, so a later
    // Write can be undone again.
    FWritten = false;
    qCInfo(lcDisplay) << "Put back the saved gamma ramps of" << FCrtcs.size() << "CRTC(s)";
}
