// End-to-end runs in a Wayland session: the real program on Qt's Wayland platform under a headless
// compositor the test starts itself, with no X server anywhere. What the user sees and keeps must
// be the same as under X: the window, the minute's brightness, and the panel and settings at the end.
#include "e2e/program_run.h"
#include "fakes/fake_status_notifier_watcher.h"
#include "fakes/private_bus.h"
#include "fakes/private_wayland_compositor.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QProcess>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <string>

namespace {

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
        compositor = std::make_unique<PrivateWaylandCompositor>(Kind());
        if (!compositor->Started()) {
            GTEST_SKIP() << qPrintable(compositor->Why());
        }
    }

    virtual PrivateWaylandCompositor::TKind Kind() const { return PrivateWaylandCompositor::TKind::Sway; }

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
    // No desktop's service on the bus: the log says what stands in for it, once.
    EXPECT_EQ(Log().count(QStringLiteral(" after 3000 ms stands in for it")), 1) << qPrintable(Log());
    ASSERT_TRUE(compositor->Command(QStringLiteral("seat seat0 cursor move 1 1")));
    EXPECT_TRUE(WaitFor(process, [this] { return Panel() == PanelOnCurve; })) << qPrintable(Log());
    // Idle again with the curve's value unchanged since the last time: it dims again.
    EXPECT_TRUE(WaitFor(process, [this] { return Panel().startsWith("ac=15\n"); }))
        << "panel: " << Panel().constData() << "\n"
        << qPrintable(Log());
    EXPECT_EQ(Stop(process), 0) << qPrintable(Log());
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

// The same under weston, another compositor's take on the protocols (no tray, no idle or gamma
// protocol, no seat without input devices): the slot reaches the panel, and both a signal and the
// compositor's end leave the panel and the settings as they should be.
class WestonRunTest : public WaylandRunTest, public ::testing::WithParamInterface<bool> {
protected:
    PrivateWaylandCompositor::TKind Kind() const override { return PrivateWaylandCompositor::TKind::Weston; }
};

TEST_P(WestonRunTest, TheSlotReachesThePanelAndTheEndPutsItBack) {
    const bool compositorEnds = GetParam();
    QProcess process;
    Start(process, WaylandEnvironment());
    ASSERT_TRUE(WaitFor(process, [this] { return Panel() == PanelOnCurve; })) << qPrintable(Log());
    ASSERT_TRUE(WaitFor(process, [this] { return Place() == QStringLiteral("Testville"); })) << qPrintable(Log());

    if (compositorEnds) {
        compositor->End(SIGTERM);
        ASSERT_TRUE(process.waitForFinished(WaitMs)) << qPrintable(Log());
        EXPECT_TRUE(Log().contains(QStringLiteral("the panel and the settings are looked after"))) << qPrintable(Log());
    } else {
        EXPECT_EQ(Stop(process), 0) << qPrintable(Log());
    }
    EXPECT_EQ(Panel(), PanelAtStart) << qPrintable(Log());
    EXPECT_FALSE(QFile::exists(Path(StartRecord))) << "nothing left to mend";
    EXPECT_EQ(Place(), QStringLiteral("Testville"));
}

INSTANTIATE_TEST_SUITE_P(Ends, WestonRunTest, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
    return std::string(info.param ? "CompositorEnds" : "SignalEndsTheRun");
});

INSTANTIATE_TEST_SUITE_P(Signals, CompositorEndTest, ::testing::Values(SIGTERM, SIGKILL),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGKILL ? "Crash" : "SessionEnd");
                         });

constexpr char ItemInterface[] = "org.kde.StatusNotifierItem";
constexpr char ItemPath[] = "/StatusNotifierItem";
constexpr char MenuInterface[] = "com.canonical.dbusmenu";
constexpr char CloseBox[] = "[app_id=daylume] kill";

// The id of the entry labelled label in a dbusmenu layout (ia{sv}av) and below; -1 when none is.
int FindMenuEntry(const QDBusArgument& layout, const QString& label) {
    int id = -1;
    QVariantMap properties;
    layout.beginStructure();
    layout >> id >> properties;
    int found = properties.value(QStringLiteral("label")).toString() == label ? id : -1;
    layout.beginArray();
    while (!layout.atEnd()) {
        QDBusVariant child;
        layout >> child;
        if (found < 0) {
            found = FindMenuEntry(qvariant_cast<QDBusArgument>(child.variant()), label);
        }
    }
    layout.endArray();
    layout.endStructure();
    return found;
}

// Listens for the launcher entry's Update signal, as a dock does.
class TDock final : public QObject {
    Q_OBJECT

public:
    QList<QVariantMap> updates;

public Q_SLOTS:
    void Update(const QString& appUri, const QVariantMap& properties) {
        if (appUri == u"application://daylume.desktop") {
            updates << properties;
        }
    }
};

// A Wayland session with its own session bus, the way a desktop has one: a tray on it when the
// test puts the watcher there, the program's launcher entry and its claim on the session.
class WaylandSessionTest : public WaylandRunTest {
protected:
    void SetUp() override {
        WaylandRunTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        bus = std::make_unique<PrivateBus>();
        if (!bus->Installed()) {
            GTEST_SKIP() << qPrintable(bus->Why());
        }
        ASSERT_TRUE(bus->Started()) << qPrintable(bus->Why());
        ASSERT_TRUE(QDir().mkpath(Path("settings")));
    }

    void TearDown() override {
        QDBusConnection::disconnectFromBus(QLatin1String(TestConnection));
        WaylandRunTest::TearDown();
    }

    QProcessEnvironment SessionEnvironment() const {
        QProcessEnvironment environment = WaylandEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus->Address());
        return environment;
    }

    // The test's own connection to the session's bus.
    QDBusConnection Bus() const { return QDBusConnection::connectToBus(bus->Address(), QLatin1String(TestConnection)); }

    // Starts the watcher: the session has a tray from now on.
    void AddTray() {
        watcher = std::make_unique<FakeStatusNotifierWatcher>(bus->Address());
        ASSERT_TRUE(watcher->Serving()) << qPrintable(watcher->Why());
    }

    // The program's tray icon, as the tray knows it; empty until it has registered.
    QString TrayItem() const {
        const QStringList items = watcher ? watcher->RegisteredItems() : QStringList();
        return items.isEmpty() ? QString() : items.first();
    }

    QDBusMessage CallItem(const char* interface, const QString& path, const char* method,
                          const QVariantList& arguments) const {
        QDBusMessage call =
            QDBusMessage::createMethodCall(TrayItem(), path, QLatin1String(interface), QLatin1String(method));
        call.setArguments(arguments);
        return Bus().call(call);
    }

    // Clicks the tray menu's entry labelled label, as a tray does.
    void ClickMenuEntry(const QString& label) const {
        const QDBusMessage menu = CallItem("org.freedesktop.DBus.Properties", QLatin1String(ItemPath), "Get",
                                           {QLatin1String(ItemInterface), QStringLiteral("Menu")});
        ASSERT_EQ(menu.type(), QDBusMessage::ReplyMessage) << qPrintable(menu.errorMessage());
        const QString menuPath =
            qvariant_cast<QDBusObjectPath>(menu.arguments().at(0).value<QDBusVariant>().variant()).path();
        const QDBusMessage layout =
            CallItem(MenuInterface, menuPath, "GetLayout", {0, -1, QStringList{QStringLiteral("label")}});
        ASSERT_EQ(layout.type(), QDBusMessage::ReplyMessage) << qPrintable(layout.errorMessage());
        const int id = FindMenuEntry(qvariant_cast<QDBusArgument>(layout.arguments().at(1)), label);
        ASSERT_GE(id, 0) << "no entry \"" << qPrintable(label) << "\" in the tray menu";
        const QDBusMessage clicked =
            CallItem(MenuInterface, menuPath, "Event",
                     {id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u});
        EXPECT_NE(clicked.type(), QDBusMessage::ErrorMessage) << qPrintable(clicked.errorMessage());
    }

    bool WindowShown() const { return compositor->VisibleWindows().contains(QStringLiteral("daylume")); }

    static constexpr char TestConnection[] = "wayland-session-test";
    std::unique_ptr<PrivateBus> bus;
    std::unique_ptr<FakeStatusNotifierWatcher> watcher;
};

TEST_F(WaylandSessionTest, TheTrayIconRegistersTheCloseBoxHidesInItAndItsMenuEndsTheRunCleanly) {
    AddTray();
    QProcess process;
    Start(process, SessionEnvironment());
    ASSERT_TRUE(WaitFor(process, [this] { return !TrayItem().isEmpty(); })) << qPrintable(Log());
    ASSERT_TRUE(WaitFor(process, [this] { return Panel() == PanelOnCurve && WindowShown(); })) << qPrintable(Log());

    // Minimising tells a Wayland client nothing: the close box takes the window into the tray.
    ASSERT_TRUE(compositor->Command(QLatin1String(CloseBox)));
    EXPECT_TRUE(WaitFor(process, [this] { return !WindowShown(); })) << qPrintable(Log());
    EXPECT_EQ(process.state(), QProcess::Running) << qPrintable(Log());

    // A click on the icon brings it back.
    const QDBusMessage activated = CallItem(ItemInterface, QLatin1String(ItemPath), "Activate", {0, 0});
    EXPECT_EQ(activated.type(), QDBusMessage::ReplyMessage) << qPrintable(activated.errorMessage());
    EXPECT_TRUE(WaitFor(process, [this] { return WindowShown(); })) << qPrintable(Log());

    // Exit from the menu while the window is in the tray.
    ASSERT_TRUE(compositor->Command(QLatin1String(CloseBox)));
    EXPECT_TRUE(WaitFor(process, [this] { return !WindowShown(); })) << qPrintable(Log());
    ClickMenuEntry(QStringLiteral("Exit"));
    ASSERT_TRUE(process.waitForFinished(WaitMs)) << qPrintable(Log());
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << qPrintable(Log());
    EXPECT_EQ(Panel(), PanelAtStart) << qPrintable(Log());
    EXPECT_EQ(Place(), QStringLiteral("Testville"));
    EXPECT_FALSE(QFile::exists(Path(StartRecord)));
}

// No tray: a start asked to hide shows the window all the same, the program says once why, the
// close box ends the run, and the place the window had in an X session stays for the next one.
TEST_F(WaylandSessionTest, WithoutATrayTheWindowStaysReachableAndTheCloseBoxEndsTheRun) {
    WriteAll(Path("settings/daylume.ini"), "[Application]\nPoxX=321\nPoxY=123\n");
    QProcess process;
    Start(process, SessionEnvironment(), {QStringLiteral("--minimized")});
    ASSERT_TRUE(WaitFor(process, [this] { return Panel() == PanelOnCurve && WindowShown(); })) << qPrintable(Log());
    EXPECT_EQ(Log().count(QStringLiteral("the desktop has no tray")), 1) << qPrintable(Log());
    EXPECT_FALSE(Log().contains(QStringLiteral("QObject::connect"))) << "no toolkit warning about an X11 tray";

    ASSERT_TRUE(compositor->Command(QLatin1String(CloseBox)));
    ASSERT_TRUE(process.waitForFinished(WaitMs)) << qPrintable(Log());
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << qPrintable(Log());
    EXPECT_EQ(Panel(), PanelAtStart) << qPrintable(Log());
    const std::map<QString, QString> settings = ReadIni(Path("settings/daylume.ini"));
    EXPECT_EQ(settings.at(QStringLiteral("Application/PoxX")).toStdString(), "321");
    EXPECT_EQ(settings.at(QStringLiteral("Application/PoxY")).toStdString(), "123");
    EXPECT_EQ(Place(), QStringLiteral("Testville"));
}

// The session bus works for Wayland as for X: the launcher entry shows the day's progress, and a
// later start hands over to the running program, whose window comes out of the tray.
TEST_F(WaylandSessionTest, TheLauncherEntryShowsTheProgressAndALaterStartBringsTheWindowBack) {
    AddTray();
    TDock dock;
    ASSERT_TRUE(Bus().connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                              QStringLiteral("Update"), &dock, SLOT(Update(QString, QVariantMap))));
    QProcess process;
    Start(process, SessionEnvironment(), {QStringLiteral("--minimized")});
    ASSERT_TRUE(WaitFor(process, [this] { return Panel() == PanelOnCurve && !TrayItem().isEmpty(); }))
        << qPrintable(Log());
    const auto progressShown = [&dock] {
        QCoreApplication::processEvents();
        return std::any_of(dock.updates.cbegin(), dock.updates.cend(), [](const QVariantMap& entry) {
            return entry.value(QStringLiteral("progress-visible")).toBool();
        });
    };
    EXPECT_TRUE(WaitFor(process, progressShown)) << qPrintable(Log());
    EXPECT_FALSE(WindowShown()) << "started hidden in the tray";

    QProcess later;
    later.setProcessEnvironment(SessionEnvironment());
    later.setStandardOutputFile(QProcess::nullDevice());
    later.setStandardErrorFile(Path("later.log"));
    later.start(Path("daylume"));
    ASSERT_TRUE(later.waitForFinished(WaitMs)) << qPrintable(QString::fromUtf8(ReadAll(Path("later.log"))));
    EXPECT_EQ(later.exitCode(), 0) << qPrintable(QString::fromUtf8(ReadAll(Path("later.log"))));
    EXPECT_TRUE(WaitFor(process, [this] { return WindowShown(); })) << qPrintable(Log());

    EXPECT_EQ(Stop(process), 0) << qPrintable(Log());
    EXPECT_EQ(Panel(), PanelAtStart) << qPrintable(Log());
}

}  // namespace

#include "wayland_test.moc"
