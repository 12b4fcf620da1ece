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

// The compositor goes away under the program: the session ends (SIGTERM) or it crashes (SIGKILL).
// Qt's Wayland platform then ends the process on the spot with _exit, after a warning: the program
// takes that warning for its last moment, puts the panel back and writes the settings as it does
// when an X display goes away.
class CompositorEndTest : public WaylandRunTest, public ::testing::WithParamInterface<int> {};

TEST_P(CompositorEndTest, PutsThePanelBackAndKeepsTheSettings) {
    QProcess process;
    Start(process, WaylandEnvironment());
    ASSERT_TRUE(WaitFor(process, [this] { return Panel() == PanelOnCurve; })) << qPrintable(Log());
    ASSERT_TRUE(WaitFor(process, [this] { return Place() == QStringLiteral("Testville"); })) << qPrintable(Log());
    QFile::remove(Path("settings/daylume.ini"));  // so that only a write at the end brings it back

    compositor->End(GetParam());
    ASSERT_TRUE(process.waitForFinished(WaitMs)) << qPrintable(Log());
    EXPECT_TRUE(Log().contains(QStringLiteral("Wayland connection broke"))) << qPrintable(Log());
    EXPECT_TRUE(Log().contains(QStringLiteral("the panel and the settings are looked after"))) << qPrintable(Log());
    EXPECT_EQ(Panel(), PanelAtStart) << qPrintable(Log());
    EXPECT_FALSE(QFile::exists(Path(StartRecord))) << "nothing left to mend";
    EXPECT_EQ(Place(), QStringLiteral("Testville"));
}

INSTANTIATE_TEST_SUITE_P(Signals, CompositorEndTest, ::testing::Values(SIGTERM, SIGKILL),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGKILL ? "Crash" : "SessionEnd");
                         });

}  // namespace
