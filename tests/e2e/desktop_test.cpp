// End-to-end runs in the desktops most people log in to, each in its own compositor brought up
// headless by the test: GNOME's shell with the AppIndicator extension, and KDE's KWin with kded's
// tray watcher. The program must keep there what the README's Wayland table says: the window maps,
// the tray icon registers, the close box takes the window into the tray and the icon brings it
// back, the desktop's own lock dims the panel to the lower limit and its end brings the curve back,
// and a signal ends the run with the panel put back.
//
// Each desktop gets a session bus and a system bus of the test's own, so that neither the
// desktop nor the program reaches the machine's. On the system bus stand the services a desktop
// looks for there: GNOME's display manager, without which the shell builds no lock screen, and
// logind, through which KDE's screen locker is told to unlock.
//
// DAYLUME_TEST_SCREENSHOTS names a folder for screenshots of each step, for a person to look at.
#include "e2e/program_run.h"
#include "fakes/fake_display_manager.h"
#include "fakes/fake_logind.h"
#include "fakes/private_bus.h"
#include "fakes/private_desktop.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDir>
#include <QLibraryInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr char ItemInterface[] = "org.kde.StatusNotifierItem";
constexpr char SessionId[] = "c1";

struct TDesktop {
    PrivateDesktop::TKind Kind;
    const char* Label;
    const char* CurrentDesktop;  // XDG_CURRENT_DESKTOP of a session of this desktop
    // The desktop's own screen-saver service, which locks the screen when told SetActive(true).
    const char* LockService;
    const char* LockPath;
    const char* LockInterface;
};

// GNOME's shell keeps its lock screen's object under a name of its own; org.gnome.ScreenSaver is a
// relay started only by a call to that name, and no call here makes one.
const TDesktop Gnome{
    PrivateDesktop::TKind::Gnome, "Gnome", "GNOME", "org.gnome.Shell.ScreenShield", "/org/gnome/ScreenSaver",
    "org.gnome.ScreenSaver"};
const TDesktop Kde{PrivateDesktop::TKind::Kde,    "Kde",          "KDE",
                   "org.freedesktop.ScreenSaver", "/ScreenSaver", "org.freedesktop.ScreenSaver"};

void PrintTo(const TDesktop& desktop, std::ostream* out) {
    *out << desktop.Label;
}

class DesktopRunTest : public ProgramRunTest, public ::testing::WithParamInterface<TDesktop> {
protected:
    void SetUp() override {
        ProgramRunTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                           QStringLiteral("/platforms/libqwayland-generic.so"))) {
            GTEST_SKIP() << "Qt's Wayland platform plugin is not installed (qt6-wayland)";
        }
        if (!FSessionBus.Installed()) {
            GTEST_SKIP() << qPrintable(FSessionBus.Why());
        }
        ASSERT_TRUE(FSessionBus.Started()) << qPrintable(FSessionBus.Why());
        ASSERT_TRUE(FSystemBus.Started()) << qPrintable(FSystemBus.Why());
        if (GetParam().Kind == PrivateDesktop::TKind::Gnome) {
            FDisplayManager = std::make_unique<FakeDisplayManager>(FSystemBus.Address());
            ASSERT_TRUE(FDisplayManager->Serving()) << qPrintable(FDisplayManager->Why());
        }
        desktop = std::make_unique<PrivateDesktop>(GetParam().Kind, FSessionBus.Address(), FSystemBus.Address());
        if (!desktop->Started()) {
            GTEST_SKIP() << qPrintable(desktop->Why());
        }
        if (GetParam().Kind == PrivateDesktop::TKind::Kde) {
            // The session KWin runs in ("auto" for its screen locker), so that the locker listens to
            // the session's Unlock.
            logind.AddSession(QLatin1String(SessionId), true, {uint(desktop->ProcessId())}, true);
            ASSERT_TRUE(logind.Serve(SystemBus()));
        }
        ASSERT_TRUE(QDir().mkpath(Path("settings")));
    }

    void TearDown() override {
        logind.Leave();
        desktop.reset();
        QDBusConnection::disconnectFromBus(QLatin1String(SessionConnection));
        QDBusConnection::disconnectFromBus(QLatin1String(SystemConnection));
        ProgramRunTest::TearDown();
    }

    QDBusConnection SessionBus() const {
        return QDBusConnection::connectToBus(FSessionBus.Address(), QLatin1String(SessionConnection));
    }
    QDBusConnection SystemBus() const {
        return QDBusConnection::connectToBus(FSystemBus.Address(), QLatin1String(SystemConnection));
    }

    // A run of the desktop's session: its compositor, its buses, its name.
    QProcessEnvironment DesktopEnvironment() const {
        QProcessEnvironment environment = Environment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"), desktop->DisplayPath());
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), FSessionBus.Address());
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), FSystemBus.Address());
        environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
        environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QLatin1String(GetParam().CurrentDesktop));
        return environment;
    }

    bool WindowShown() const { return desktop->VisibleWindows().contains(QStringLiteral("daylume")); }

    // The program's icon as the desktop's tray watcher lists it: "<bus name>[/<object path>]";
    // empty until it has registered.
    QString TrayItem() const {
        QDBusMessage get = QDBusMessage::createMethodCall(
            QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.kde.StatusNotifierWatcher") << QStringLiteral("RegisteredStatusNotifierItems");
        const QDBusReply<QDBusVariant> items = SessionBus().call(get);
        const QStringList list = items.isValid() ? items.value().variant().toStringList() : QStringList();
        return list.isEmpty() ? QString() : list.first();
    }

    // A click on the icon, as the desktop's tray sends it. KDE's watcher lists an item as
    // "<bus name>/<path>", GNOME's extension as "<bus name>@<path>".
    QDBusMessage ActivateTrayItem() const {
        const QString item = TrayItem();
        const qsizetype slash = item.indexOf(u'/');
        QString service = slash < 0 ? item : item.left(slash);
        if (service.endsWith(u'@')) {
            service.chop(1);
        }
        QDBusMessage call =
            QDBusMessage::createMethodCall(service, slash < 0 ? QStringLiteral("/StatusNotifierItem") : item.mid(slash),
                                           QLatin1String(ItemInterface), QStringLiteral("Activate"));
        call << 0 << 0;
        return SessionBus().call(call);
    }

    // Tells the desktop's own screen-saver service to lock (true) or to end it (false).
    QDBusMessage SetLocked(bool active) const {
        const TDesktop& d = GetParam();
        QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(d.LockService), QLatin1String(d.LockPath),
                                                           QLatin1String(d.LockInterface), QStringLiteral("SetActive"));
        call << active;
        return SessionBus().call(call);
    }

    bool Owned(const char* service) const {
        const QDBusReply<bool> owned = SessionBus().interface()->isServiceRegistered(QLatin1String(service));
        return owned.isValid() && owned.value();
    }

    // Keeps what the screen shows now for a person to look at, when DAYLUME_TEST_SCREENSHOTS asks.
    static constexpr int ScreenshotSettleMs = 1000;

    void Screenshot(const char* step) const {
        const QString folder = qEnvironmentVariable("DAYLUME_TEST_SCREENSHOTS");
        if (folder.isEmpty()) {
            return;
        }
        ASSERT_TRUE(QDir().mkpath(folder));
        // The desktops animate a window that maps or goes; the picture is of what is left after.
        QTest::qWait(ScreenshotSettleMs);
        const QString file = QDir(folder).filePath(
            QStringLiteral("%1-%2.png").arg(QLatin1String(GetParam().Label), QLatin1String(step)));
        EXPECT_TRUE(desktop->Screenshot(file)) << "no screenshot " << qPrintable(file);
    }

    QString Said() const { return Log() + QStringLiteral("\n--- the desktop said:\n") + desktop->Log().right(3000); }

    static constexpr char SessionConnection[] = "desktop-session-test";
    static constexpr char SystemConnection[] = "desktop-system-test";
    PrivateBus FSessionBus;
    PrivateBus FSystemBus;
    std::unique_ptr<FakeDisplayManager> FDisplayManager;
    std::unique_ptr<PrivateDesktop> desktop;
    FakeLogind logind;
};

TEST_P(DesktopRunTest, TheWindowMapsTheIconRegistersTheCloseBoxHidesAndTheIconBringsItBack) {
    QProcess process;
    Start(process, DesktopEnvironment());
    ASSERT_TRUE(Serving(process, [this] { return !TrayItem().isEmpty(); })) << qPrintable(Said());
    ASSERT_TRUE(Serving(process, [this] { return Panel() == PanelOnCurve && WindowShown(); }))
        << "windows shown: " << qPrintable(desktop->VisibleWindows().join(u' ')) << "\n"
        << qPrintable(Said());
    EXPECT_FALSE(Log().contains(QStringLiteral("the desktop has no tray"))) << qPrintable(Log());
    Screenshot("window");

    ASSERT_TRUE(desktop->CloseWindow(QStringLiteral("daylume"))) << qPrintable(Said());
    EXPECT_TRUE(Serving(process, [this] { return !WindowShown(); })) << qPrintable(Said());
    EXPECT_EQ(process.state(), QProcess::Running) << qPrintable(Log());
    Screenshot("in-tray");

    const QDBusMessage activated = ActivateTrayItem();
    EXPECT_EQ(activated.type(), QDBusMessage::ReplyMessage)
        << qPrintable(activated.errorMessage()) << " (" << qPrintable(TrayItem()) << ")";
    EXPECT_TRUE(Serving(process, [this] { return WindowShown(); })) << qPrintable(Said());

    EXPECT_EQ(StopServing(process), 0) << qPrintable(Log());
    EXPECT_EQ(Panel(), PanelAtStart) << qPrintable(Log());
    EXPECT_FALSE(QFile::exists(Path(StartRecord))) << "nothing left to mend";
}

TEST_P(DesktopRunTest, TheDesktopsLockDimsToTheLowerLimitAndItsEndBringsTheCurveBack) {
    const TDesktop& d = GetParam();
    if (!Owned(d.LockService)) {
        GTEST_SKIP() << d.LockService << " is not on the bus: the desktop built no lock screen"
                     << (d.Kind == PrivateDesktop::TKind::Gnome
                             ? " (GNOME's shell builds it only on a machine run by systemd, /run/systemd/seats)"
                             : "");
    }
    QProcess process;
    Start(process, DesktopEnvironment());
    ASSERT_TRUE(Serving(process, [this] { return Panel() == PanelOnCurve; })) << qPrintable(Said());
    // The log names the desktop's service, not the compositor's idle notification.
    const QString named = QStringLiteral("Screen saver: the session's screen-saver service %1 tells it")
                              .arg(QLatin1String(d.LockService));
    EXPECT_TRUE(Serving(process, [&] { return Log().contains(named); })) << qPrintable(Log());
    EXPECT_FALSE(Log().contains(QStringLiteral("stands in"))) << qPrintable(Log());

    const QDBusMessage locked = SetLocked(true);
    ASSERT_EQ(locked.type(), QDBusMessage::ReplyMessage) << qPrintable(locked.errorMessage());
    EXPECT_TRUE(Serving(process, [this] { return Panel().startsWith("ac=15\n"); }))
        << "the lower limit's default; panel: " << Panel().constData() << "\n"
        << qPrintable(Said());
    EXPECT_FALSE(Owned("org.gnome.ScreenSaver")) << "nobody started GNOME's relay: the shell alone was asked";
    // No screenshot here: both desktops refuse to show what is behind their lock screen.

    // The lock's end: GNOME's shell is told to end it, KDE's locker hears it from logind, as from
    // "loginctl unlock-session".
    if (d.Kind == PrivateDesktop::TKind::Gnome) {
        const QDBusMessage unlocked = SetLocked(false);
        ASSERT_EQ(unlocked.type(), QDBusMessage::ReplyMessage) << qPrintable(unlocked.errorMessage());
    } else {
        logind.Unlock(QLatin1String(SessionId));
    }
    EXPECT_TRUE(Serving(process, [this] { return Panel() == PanelOnCurve; }))
        << "panel: " << Panel().constData() << "\n"
        << qPrintable(Said());
    Screenshot("unlocked");

    // Locked again, the session ends: the panel is put back all the same.
    ASSERT_EQ(SetLocked(true).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(Serving(process, [this] { return Panel().startsWith("ac=15\n"); })) << qPrintable(Said());
    EXPECT_EQ(StopServing(process), 0) << qPrintable(Log());
    EXPECT_EQ(Panel(), PanelAtStart) << qPrintable(Log());
}

INSTANTIATE_TEST_SUITE_P(Desktops, DesktopRunTest, ::testing::Values(Gnome, Kde),
                         [](const ::testing::TestParamInfo<TDesktop>& info) { return info.param.Label; });

}  // namespace
