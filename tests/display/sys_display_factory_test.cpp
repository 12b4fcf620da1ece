#include "display/sys_display_factory.h"

#include "display/gamma_ramp.h"
#include "display/x11/x_connection.h"

#include "fakes/private_x_server.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

// After the Qt headers: Xlib's macros would clash with them.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace {

constexpr int WaitMs = 10000;

// Xvfb starts with an all-zero ramp; this one cannot come about by accident: every entry differs,
// entry 0 of each colour is not zero, and it follows no power law.
TGammaRamp Recognisable() {
    TGammaRamp ramp;
    for (std::size_t i = 0; i < ramp.size(); ++i) {
        ramp[i] = static_cast<std::uint16_t>(1000 + 61 * i);
    }
    return ramp;
}

// The first CRTC with a gamma ramp, and its gamma size; 0 when there is none.
RRCrtc FirstCrtcWithGamma(Display* display, int& size) {
    size = 0;
    int eventBase = 0;
    int errorBase = 0;
    if (!XRRQueryExtension(display, &eventBase, &errorBase)) {
        return 0;
    }
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, DefaultRootWindow(display));
    if (resources == nullptr) {
        return 0;
    }
    RRCrtc found = 0;
    for (int i = 0; i < resources->ncrtc && found == 0; ++i) {
        size = XRRGetCrtcGammaSize(display, resources->crtcs[i]);
        if (size > 0) {
            found = resources->crtcs[i];
        }
    }
    XRRFreeScreenResources(resources);
    return found;
}

// The CRTC's ramp as the server holds it now (a round trip on the test's own connection).
std::optional<TGammaRamp> ReadCrtcRamp(Display* display, RRCrtc crtc) {
    XRRCrtcGamma* gamma = XRRGetCrtcGamma(display, crtc);
    if (gamma == nullptr) {
        return std::nullopt;
    }
    std::optional<TGammaRamp> ramp;
    if (gamma->size == 256) {
        ramp.emplace();
        std::copy(gamma->red, gamma->red + 256, ramp->begin());
        std::copy(gamma->green, gamma->green + 256, ramp->begin() + 256);
        std::copy(gamma->blue, gamma->blue + 256, ramp->begin() + 512);
    }
    XRRFreeGamma(gamma);
    return ramp;
}

void WriteCrtcRamp(Display* display, RRCrtc crtc, const TGammaRamp& ramp) {
    XRRCrtcGamma* gamma = XRRAllocGamma(256);
    ASSERT_NE(gamma, nullptr);
    std::copy(ramp.begin(), ramp.begin() + 256, gamma->red);
    std::copy(ramp.begin() + 256, ramp.begin() + 512, gamma->green);
    std::copy(ramp.begin() + 512, ramp.end(), gamma->blue);
    XRRSetCrtcGamma(display, crtc, gamma);
    XRRFreeGamma(gamma);
    XSync(display, False);  // the component reads the ramp over a connection of its own
}

// The component writes over its own connection and only flushes: the server may answer the test's
// connection first, so the ramp is asked for until it is the expected one or the time is up.
::testing::AssertionResult CrtcRampBecomes(Display* display, RRCrtc crtc, const TGammaRamp& expected) {
    std::optional<TGammaRamp> held;
    const bool reached = QTest::qWaitFor(
        [&] {
            held = ReadCrtcRamp(display, crtc);
            return held == expected;
        },
        WaitMs);
    if (reached) {
        return ::testing::AssertionSuccess();
    }
    if (!held) {
        return ::testing::AssertionFailure() << "the CRTC's ramp cannot be read";
    }
    const auto differs = std::mismatch(held->begin(), held->end(), expected.begin()).first - held->begin();
    return ::testing::AssertionFailure() << "entry " << differs % 256 << " of colour " << differs / 256 << " is "
                                         << (*held)[differs] << ", expected " << expected[differs];
}

// An X server of the test's own on a display number it picks itself (-displayfd), a connection of
// the test's to look at the CRTC's ramp past the component, and a panel and sysfs tree in
// temporary folders.
class SysDisplayFactoryTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (FDisplay != nullptr) {
            XCloseDisplay(FDisplay);
        }
    }

    // Starts Xvfb and opens its display; skips the test when there is no Xvfb or no gamma ramp.
    void StartServer() {
        ASSERT_TRUE(FState.isValid() && FSysfs.isValid());
        if (!FServer.Started()) {
            GTEST_SKIP() << FServer.Why().toStdString();
        }
        FDisplayName = FServer.DisplayName();
        FDisplay = XOpenDisplay(FDisplayName.toLatin1().constData());
        ASSERT_NE(FDisplay, nullptr) << "cannot open Xvfb's display " << FDisplayName.toStdString();

        int size = 0;
        FCrtc = FirstCrtcWithGamma(FDisplay, size);
        if (FCrtc == 0) {
            GTEST_SKIP() << "Xvfb's CRTCs have no gamma ramp";
        }
        if (size != 256) {
            GTEST_SKIP() << "Xvfb's CRTC has a gamma size of " << size << "; these checks compare 256 entries";
        }
    }

    // An X11 session on the test's server, with the simulated panel; nothing of the test process's
    // own surroundings.
    QProcessEnvironment Environment() const {
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("DISPLAY"), FDisplayName);
        environment.insert(QStringLiteral("DAYLUME_BACKLIGHT"), QStringLiteral("simulated"));
        environment.insert(QStringLiteral("DAYLUME_SIMULATED_STATE"), FState.filePath(QStringLiteral("panel")));
        environment.insert(QStringLiteral("DAYLUME_SYSFS_ROOT"), FSysfs.path());
        return environment;
    }

    QTemporaryDir FState;
    QTemporaryDir FSysfs;
    PrivateXServer FServer;
    QString FDisplayName;
    Display* FDisplay = nullptr;
    RRCrtc FCrtc = 0;
};

TEST_F(SysDisplayFactoryTest, OnAnXDisplayGammaIsSetAndTheFormerRampPutBack) {
    StartServer();
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    const TGammaRamp before = Recognisable();
    WriteCrtcRamp(FDisplay, FCrtc, before);
    ASSERT_EQ(ReadCrtcRamp(FDisplay, FCrtc), before) << "Xvfb did not keep the ramp as written";

    std::unique_ptr<TSysDisplay> display = CreateSysDisplay(Environment());
    ASSERT_NE(display, nullptr);
    SetColorGamma(display->GammaDevice(), 0xFFB96E, 22);
    // The new ramp is built from the one the screen had, not from a linear or an empty one.
    const TGammaRamp applied = BuildColorGammaRamp(before, 0xFFB96E, 22);
    ASSERT_NE(applied, before);
    EXPECT_TRUE(CrtcRampBecomes(FDisplay, FCrtc, applied));

    display.reset();
    EXPECT_TRUE(CrtcRampBecomes(FDisplay, FCrtc, before));
}

TEST_F(SysDisplayFactoryTest, OnAWaylandSessionGammaLeavesTheXServerAlone) {
    StartServer();
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    const TGammaRamp before = Recognisable();
    WriteCrtcRamp(FDisplay, FCrtc, before);

    // Xwayland offers DISPLAY too, but its ramps are not the screen's.
    QProcessEnvironment environment = Environment();
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-0"));
    std::unique_ptr<TSysDisplay> display = CreateSysDisplay(environment);
    ASSERT_NE(display, nullptr);
    SetColorGamma(display->GammaDevice(), 0xFFB96E, 22);
    TGammaRamp ramp{};
    EXPECT_FALSE(display->GammaDevice().Read(ramp));
    EXPECT_EQ(ReadCrtcRamp(FDisplay, FCrtc), before);

    display.reset();
    EXPECT_EQ(ReadCrtcRamp(FDisplay, FCrtc), before);
}

// Runs in a child process: the X server goes away under a running component, which must go on
// (Xlib's own handler would end the process with code 1) and must not keep the event loop busy with
// a socket that is readable for good. Returns 0 when all went well.
int LoseTheServerUnderTheComponent(const QProcessEnvironment& environment, PrivateXServer& server) {
    // Whatever happens here, the child's server goes with it: left running, it would hold the pipe
    // the parent reads the child's end from, and the parent would wait for ever.
    const auto killServer = qScopeGuard([&server] { server.Kill(); });
    // A server just started on a busy machine may not serve its ramps at once: ask with a bound.
    std::unique_ptr<TSysDisplay> display = CreateSysDisplay(environment);
    TGammaRamp ramp{};
    const QDeadlineTimer deadline(WaitMs);
    while (!display->GammaDevice().Read(ramp) && !deadline.hasExpired()) {
        display.reset();
        QTest::qWait(50);
        display = CreateSysDisplay(environment);
    }
    if (!display->GammaDevice().Read(ramp)) {
        std::fprintf(stderr, "the component has no X connection to lose\n");
        return 2;
    }

    server.Kill();
    if (server.Started()) {
        std::fprintf(stderr, "Xvfb did not go away\n");
        return 2;
    }
    for (int i = 0; i < 4; ++i) {
        display->CheckSystemState();
    }
    QTest::qWait(200);
    SetColorGamma(display->GammaDevice(), 0xFFB96E, 22);
    display->CheckSystemState();

    // A notifier left listening to the dead socket would have work on every pass of the loop.
    QAbstractEventDispatcher* dispatcher = QCoreApplication::eventDispatcher();
    if (!QTest::qWaitFor([&] { return !dispatcher->processEvents(QEventLoop::AllEvents); }, 2000)) {
        std::fprintf(stderr, "the event loop never comes to rest after the X server went away\n");
        return 3;
    }

    display.reset();
    if (!XConnectionLost()) {
        std::fprintf(stderr, "the lost X connection went unnoticed\n");
        return 4;
    }
    return 0;
}

// Last in the file and in a child process: a lost connection is remembered for the whole process.
TEST_F(SysDisplayFactoryTest, XServerGoingAwayDoesNotEndTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    StartServer();
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    // The test's own connection would die with the server, under Xlib's exiting handler.
    XCloseDisplay(FDisplay);
    FDisplay = nullptr;

    EXPECT_EXIT(std::_Exit(LoseTheServerUnderTheComponent(Environment(), FServer)), ::testing::ExitedWithCode(0), "");
}

}  // namespace
