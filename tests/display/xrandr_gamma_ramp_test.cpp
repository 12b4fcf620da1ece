#include "display/x11/xrandr_gamma_ramp.h"

#include "fakes/private_x_server.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <optional>

// After the Qt headers: Xlib's macros would clash with them.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace {

// Every entry 7, except entry 0 of each colour, so that a ramp read back with its colours or its
// first entry mixed up shows.
TGammaRamp Base() {
    TGammaRamp base;
    base.fill(7);
    base[0] = 111;
    base[256] = 222;
    base[512] = 333;
    return base;
}

bool AnyCrtcHasGamma(Display* display) {
    int eventBase = 0;
    int errorBase = 0;
    if (!XRRQueryExtension(display, &eventBase, &errorBase)) {
        return false;
    }
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, DefaultRootWindow(display));
    if (resources == nullptr) {
        return false;
    }
    bool found = false;
    for (int i = 0; i < resources->ncrtc && !found; ++i) {
        found = XRRGetCrtcGammaSize(display, resources->crtcs[i]) > 0;
    }
    XRRFreeScreenResources(resources);
    return found;
}

// An X server of the test's own on a display number it picks itself (-displayfd), so that tests
// running side by side never share one.
class XRandrGammaRampTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (FDisplay != nullptr) {
            XCloseDisplay(FDisplay);
        }
    }

    // Starts Xvfb with extraArgs and opens its display; skips the test when there is no Xvfb.
    void StartServer(const QStringList& extraArgs = {}) {
        FServer.emplace(extraArgs);
        if (!FServer->Started()) {
            GTEST_SKIP() << FServer->Why().toStdString();
        }
        const QByteArray name = FServer->DisplayName().toLatin1();
        FDisplay = XOpenDisplay(name.constData());
        ASSERT_NE(FDisplay, nullptr) << "cannot open Xvfb's display " << name.toStdString();
    }

    // Starts Xvfb with RandR; skips the test when its CRTCs have no gamma ramp.
    void StartServerWithGamma() {
        StartServer();
        if (FDisplay != nullptr && !AnyCrtcHasGamma(FDisplay)) {
            GTEST_SKIP() << "Xvfb's CRTCs have no gamma ramp";
        }
    }

    // Not every test has a server; the one it has ends after its display is closed in TearDown.
    std::optional<PrivateXServer> FServer;
    Display* FDisplay = nullptr;
};

void ExpectUnavailable(TXRandrGammaRamp& gamma) {
    TGammaRamp ramp = Base();
    EXPECT_FALSE(gamma.Read(ramp));
    EXPECT_EQ(ramp, Base());
    EXPECT_FALSE(gamma.Write(Base()));
    gamma.RestoreSaved();  // nothing to put back, and no crash for want of a display
}

TEST_F(XRandrGammaRampTest, WithoutDisplayIsUnavailable) {
    TXRandrGammaRamp gamma(nullptr);
    ExpectUnavailable(gamma);
}

TEST_F(XRandrGammaRampTest, ServerWithoutRandrIsUnavailable) {
    StartServer({QStringLiteral("-extension"), QStringLiteral("RANDR")});
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    TXRandrGammaRamp gamma(FDisplay);
    ExpectUnavailable(gamma);
    XSync(FDisplay, False);  // the connection still works: no request made the server close it
}

TEST_F(XRandrGammaRampTest, ReadAfterWriteGivesWhatWasWritten) {
    StartServerWithGamma();
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    TXRandrGammaRamp gamma(FDisplay);
    for (const TGammaRamp& written :
         {BuildColorGammaRamp(Base(), 0xFFB96E, 22), BuildColorGammaRamp(Base(), 0xFFFFFF, 10)}) {
        ASSERT_TRUE(gamma.Write(written));
        TGammaRamp read{};
        ASSERT_TRUE(gamma.Read(read));
        EXPECT_EQ(read, written);
    }
}

TEST_F(XRandrGammaRampTest, RestoreSavedPutsBackTheRampOfCreation) {
    StartServerWithGamma();
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    // Xvfb starts with an all-zero ramp; give the screen one that cannot come about by accident.
    const TGammaRamp before = BuildColorGammaRamp(Base(), 0x3366CC, 18);
    {
        TXRandrGammaRamp earlier(FDisplay);
        ASSERT_TRUE(earlier.Write(before));
    }

    TXRandrGammaRamp gamma(FDisplay);
    TGammaRamp original{};
    ASSERT_TRUE(gamma.Read(original));
    EXPECT_EQ(original, before);
    ASSERT_TRUE(gamma.Write(BuildColorGammaRamp(Base(), 0xFFB96E, 30)));
    gamma.RestoreSaved();

    // A second backend reads what the server holds, not anything remembered by the first.
    TXRandrGammaRamp other(FDisplay);
    TGammaRamp restored{};
    ASSERT_TRUE(other.Read(restored));
    EXPECT_EQ(restored, original);
}

// A ramp this run never changed is not ours to put back: a night-light tool may have set its own
// since, and the exit must not undo that.
TEST_F(XRandrGammaRampTest, RestoreSavedLeavesARampItNeverWroteToOthers) {
    StartServerWithGamma();
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    TXRandrGammaRamp ours(FDisplay);
    const TGammaRamp night = BuildColorGammaRamp(Base(), 0xFF8844, 14);
    {
        TXRandrGammaRamp tool(FDisplay);
        ASSERT_TRUE(tool.Write(night));
    }
    ours.RestoreSaved();

    TXRandrGammaRamp other(FDisplay);
    TGammaRamp now{};
    ASSERT_TRUE(other.Read(now));
    EXPECT_EQ(now, night);
}

}  // namespace
