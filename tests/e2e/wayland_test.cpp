// End-to-end runs in a Wayland session: the real program on Qt's Wayland platform under a headless
// compositor the test starts itself, with no X server anywhere. What the user sees and keeps must
// be the same as under X: the window, the minute's brightness, and the panel and settings at the end.
#include "e2e/program_run.h"
#include "fakes/private_wayland_compositor.h"

#include <QFile>
#include <QLibraryInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <string>

namespace {

constexpr char StartRecord[] = "daylume.start";

bool WaylandPlatformInstalled() {
    return QFile::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                         QStringLiteral("/platforms/libqwayland-generic.so"));
}

class WaylandRunTest : public ProgramRunTest {
protected:
    void SetUp() override {
        ProgramRunTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        if (!WaylandPlatformInstalled()) {
            GTEST_SKIP() << "Qt's Wayland platform plugin is not installed (qt6-wayland)";
        }
        compositor = std::make_unique<PrivateWaylandCompositor>();
        if (!compositor->Started()) {
            GTEST_SKIP() << qPrintable(compositor->Why());
        }
    }

    // The run of the test's own, on the compositor's socket; the runtime folder stays the test's,
    // where the start record and the session lock live.
    QProcessEnvironment WaylandEnvironment() const {
        QProcessEnvironment environment = Environment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"), compositor->DisplayPath());
        return environment;
    }

    QString Place() const { return ReadIni(Path("settings/daylume.ini"))[QStringLiteral("GeoInfo/Loc")]; }

    std::unique_ptr<PrivateWaylandCompositor> compositor;
};

TEST_F(WaylandRunTest, TheWindowMapsTheSlotReachesThePanelAndASignalEndsTheRunCleanly) {
    QProcess process;
    Start(process, WaylandEnvironment());
    ASSERT_TRUE(WaitFor(process, [this] { return Panel() == PanelOnCurve; })) << qPrintable(Log());
    EXPECT_TRUE(WaitFor(process, [this] { return compositor->VisibleWindows().contains(QStringLiteral("daylume")); }))
        << "windows shown: " << qPrintable(compositor->VisibleWindows().join(u' ')) << "\n"
        << qPrintable(Log());

    EXPECT_EQ(Stop(process), 0) << qPrintable(Log());
    EXPECT_EQ(Panel(), PanelAtStart) << qPrintable(Log());
    EXPECT_EQ(Place(), QStringLiteral("Testville"));
    EXPECT_FALSE(QFile::exists(Path(StartRecord))) << "nothing left to mend";
}

// A compositor has no screen saver: the seat idle for the timeout stands in for it, as the X
// server's own does under X. The panel goes to the lower limit while it runs and back to the curve
// at the first input (a headless sway has no input devices; its own cursor command counts).
TEST_F(WaylandRunTest, TheIdleSeatDimsThePanelToTheLowerLimitAndInputBringsTheCurveBack) {
    QProcessEnvironment environment = WaylandEnvironment();
    environment.insert(QStringLiteral("DAYLUME_IDLE_TIMEOUT_MS"), QStringLiteral("3000"));
    QProcess process;
    Start(process, environment);
    ASSERT_TRUE(WaitFor(process, [this] { return Panel().startsWith("ac=15\n"); }))
        << "the lower limit's default; panel: " << Panel().constData() << "\n"
        << qPrintable(Log());
    ASSERT_TRUE(compositor->Command(QStringLiteral("seat seat0 cursor move 1 1")));
    EXPECT_TRUE(WaitFor(process, [this] { return Panel() == PanelOnCurve; })) << qPrintable(Log());
    EXPECT_EQ(Stop(process), 0) << qPrintable(Log());
}

// The compositor goes away under the program: the session ends (SIGTERM) or it crashes (SIGKILL).
// Qt's Wayland platform then ends the process on the spot with _exit, so unlike the loss of an X
// display no exit handler runs and the panel stays where the curve put it. Nothing is lost all the
// same: the settings were written a second after they changed, and the start record left behind
// lets the next run put back the brightness found before this one.
class CompositorEndTest : public WaylandRunTest, public ::testing::WithParamInterface<int> {};

TEST_P(CompositorEndTest, KeepsTheSettingsAndTheNextRunPutsThePanelBack) {
    QProcess process;
    Start(process, WaylandEnvironment());
    ASSERT_TRUE(WaitFor(process, [this] { return Panel() == PanelOnCurve; })) << qPrintable(Log());
    ASSERT_TRUE(WaitFor(process, [this] { return Place() == QStringLiteral("Testville"); })) << qPrintable(Log());

    compositor->End(GetParam());
    ASSERT_TRUE(process.waitForFinished(WaitMs)) << qPrintable(Log());
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1) << qPrintable(Log());
    EXPECT_TRUE(Log().contains(QStringLiteral("Wayland connection broke"))) << qPrintable(Log());
    EXPECT_EQ(Panel(), PanelOnCurve) << "should exit handlers ever run here, this case becomes the X display's";
    EXPECT_TRUE(QFile::exists(Path(StartRecord)));
    EXPECT_EQ(Place(), QStringLiteral("Testville"));

    QProcess next;
    Start(next, Environment());
    EXPECT_TRUE(WaitFor(next, [this] { return Log().contains(QStringLiteral("the last run ended without")); }))
        << qPrintable(Log());
    EXPECT_EQ(Stop(next), 0) << qPrintable(Log());
    EXPECT_EQ(Panel(), PanelAtStart) << "the user's brightness from before the run the compositor took down";
    EXPECT_FALSE(QFile::exists(Path(StartRecord)));
}

INSTANTIATE_TEST_SUITE_P(Signals, CompositorEndTest, ::testing::Values(SIGTERM, SIGKILL),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGKILL ? "Crash" : "SessionEnd");
                         });

}  // namespace
