#include "display/dbus/dbus_screen_saver_probe.h"
#ifdef DAYLUME_HAVE_XSS
#include "display/x11/x_screen_saver_probe.h"
#endif

#include "fakes/display_log_capture.h"
#include "fakes/private_bus_test.h"
#include "fakes/private_x_server.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>

#ifdef DAYLUME_HAVE_XSS
// Xlib's macros clash with Qt's names; it comes last.
#include <X11/Xlib.h>
#endif

namespace {

constexpr int WaitMs = 5000;

// A screen saver on the bus: answers GetActive with its state, or with the "not supported" error
// that some desktops give, and announces changes through ActiveChanged.
class FakeScreenSaver final : public QDBusVirtualObject {
public:
    FakeScreenSaver(QString path, QString interface) : FPath(std::move(path)), FInterface(std::move(interface)) {}

    std::atomic<bool> Active{false};
    std::atomic<bool> NotSupported{false};
    std::atomic<int> Calls{0};

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != FInterface || message.member() != QLatin1String("GetActive")) {
            return false;
        }
        connection.send(NotSupported
                            ? message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.NotSupported"),
                                                       QStringLiteral("This method is not supported"))
                            : message.createReply(Active.load()));
        ++Calls;
        return true;
    }

    QString introspect(const QString&) const override { return {}; }

    void Announce(QDBusConnection& connection, bool active) {
        Active = active;
        QDBusMessage signal = QDBusMessage::createSignal(FPath, FInterface, QStringLiteral("ActiveChanged"));
        signal << active;
        ASSERT_TRUE(connection.send(signal));
    }

    const QString& Path() const { return FPath; }

private:
    QString FPath;
    QString FInterface;
};

// Receives a marker signal on the probe's connection. Messages from one sender reach a receiver in
// the order they were sent, so once the marker is in, everything the screen saver sent before it
// has reached the probe as well.
class MarkerReceiver final : public QObject {
    Q_OBJECT

Q_SIGNALS:
    void Received();

public Q_SLOTS:
    void OnMarker() { Q_EMIT Received(); }
};

struct TServiceName {
    const char* Label;
    const char* Service;
    const char* Path;
    const char* Interface;
};

const TServiceName Freedesktop{"Freedesktop", "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                               "org.freedesktop.ScreenSaver"};
const TServiceName Gnome{"Gnome", "org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver"};
// GNOME's shell itself, under the name it keeps for its lock screen.
const TServiceName GnomeShell{"GnomeShell", "org.gnome.Shell.ScreenShield", "/org/gnome/ScreenSaver",
                              "org.gnome.ScreenSaver"};

// A session bus of the test's own: one connection for the probe, one for the screen saver.
class DBusScreenSaverProbeTest : public PrivateBusTest {
protected:
    void SetUpOnBus() override {
        FProbeBus = Connect(QStringLiteral("probe"));
        FSaverBus = Connect(QStringLiteral("saver"));
        ASSERT_TRUE(FProbeBus.isConnected());
        ASSERT_TRUE(FSaverBus.isConnected());
    }

    void Publish(FakeScreenSaver& saver, const TServiceName& name) {
        ASSERT_TRUE(FSaverBus.registerVirtualObject(saver.Path(), &saver));
        ASSERT_TRUE(FSaverBus.registerService(QString::fromLatin1(name.Service)));
    }

    // Waits until the bus has answered everything the probe asked of the bus itself: the bus
    // answers one connection's calls in order, and the probe's answers are handed on before the
    // blocking call returns.
    void SettleWithBus() {
        const QDBusMessage reply = FProbeBus.call(QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")));
        ASSERT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    // Sends a marker from the screen saver's connection and waits until the probe's connection
    // has handed it on.
    void SettleWithSaver() {
        const QString path = QStringLiteral("/marker");
        const QString interface = QStringLiteral("org.daylume.Test");
        MarkerReceiver receiver;
        ASSERT_TRUE(
            FProbeBus.connect(QString(), path, interface, QStringLiteral("Marker"), &receiver, SLOT(OnMarker())));
        SettleWithBus();  // the bus has the match rule before the marker comes
        QSignalSpy received(&receiver, &MarkerReceiver::Received);
        ASSERT_TRUE(FSaverBus.send(QDBusMessage::createSignal(path, interface, QStringLiteral("Marker"))));
        ASSERT_TRUE(received.wait(WaitMs));
        FProbeBus.disconnect(QString(), path, interface, QStringLiteral("Marker"), &receiver, SLOT(OnMarker()));
    }

    QDBusConnection FProbeBus{QString()};
    QDBusConnection FSaverBus{QString()};
};

class DBusScreenSaverServiceTest : public DBusScreenSaverProbeTest,
                                   public ::testing::WithParamInterface<TServiceName> {};

TEST_P(DBusScreenSaverServiceTest, AsksOnceThenFollowsTheSignal) {
    const TServiceName& name = GetParam();
    FakeScreenSaver saver(QString::fromLatin1(name.Path), QString::fromLatin1(name.Interface));
    saver.Active = true;
    Publish(saver, name);

    TDBusScreenSaverProbe probe(FProbeBus);
    ASSERT_TRUE(QTest::qWaitFor([&] { return probe.Running(); }, WaitMs));
    EXPECT_TRUE(probe.Available());

    saver.Announce(FSaverBus, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !probe.Running(); }, WaitMs));
    saver.Announce(FSaverBus, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return probe.Running(); }, WaitMs));
    // The state came from the signals, not from asking again.
    EXPECT_EQ(saver.Calls, 1);
}

INSTANTIATE_TEST_SUITE_P(DBusScreenSaverServices, DBusScreenSaverServiceTest,
                         ::testing::Values(Freedesktop, Gnome, GnomeShell),
                         [](const ::testing::TestParamInfo<TServiceName>& info) { return info.param.Label; });

TEST_F(DBusScreenSaverProbeTest, NotSupportedMeansNotRunning) {
    FakeScreenSaver saver(QString::fromLatin1(Freedesktop.Path), QString::fromLatin1(Freedesktop.Interface));
    saver.NotSupported = true;
    Publish(saver, Freedesktop);

    TDBusScreenSaverProbe probe(FProbeBus);
    ASSERT_TRUE(QTest::qWaitFor([&] { return saver.Calls == 1; }, WaitMs));
    SettleWithSaver();
    EXPECT_TRUE(probe.Available());
    EXPECT_FALSE(probe.Running());

    // The service still announces its changes, and they count.

    saver.Announce(FSaverBus, true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return probe.Running(); }, WaitMs));
}

// A desktop without these services: each absence is told once, not once per question asked.
TEST_F(DBusScreenSaverProbeTest, AnAbsentServiceIsLoggedOnce) {
    DisplayLogCapture log;
    QLoggingCategory::setFilterRules(QStringLiteral("daylume.display.debug=true"));
    TDBusScreenSaverProbe probe(FProbeBus);
    SettleWithBus();
    SettleWithBus();
    EXPECT_EQ(log.Count(QStringLiteral("\"org.freedesktop.ScreenSaver\" is not there")), 1) << qPrintable(log.All());
    EXPECT_EQ(log.Count(QStringLiteral("\"org.gnome.ScreenSaver\" is not there")), 1) << qPrintable(log.All());
    EXPECT_EQ(log.Count(QStringLiteral("\"org.gnome.Shell.ScreenShield\" is not there")), 1) << qPrintable(log.All());
    EXPECT_TRUE(probe.Settled());
}

TEST_F(DBusScreenSaverProbeTest, FollowsTheServiceComingAndGoing) {
    TDBusScreenSaverProbe probe(FProbeBus);
    SettleWithBus();
    EXPECT_FALSE(probe.Available());
    EXPECT_FALSE(probe.Running());

    // The desktop's screen saver starts later and is already active: the probe asks the newcomer.
    FakeScreenSaver saver(QString::fromLatin1(Gnome.Path), QString::fromLatin1(Gnome.Interface));
    saver.Active = true;
    Publish(saver, Gnome);
    ASSERT_TRUE(QTest::qWaitFor([&] { return probe.Running() && probe.Available(); }, WaitMs));

    // It quits while active: what it said no longer holds.
    ASSERT_TRUE(FSaverBus.unregisterService(QString::fromLatin1(Gnome.Service)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !probe.Available(); }, WaitMs));
    EXPECT_FALSE(probe.Running());
    FSaverBus.unregisterObject(saver.Path());
}

#ifdef DAYLUME_HAVE_XSS

// An X server of the test's own, with a connection for the probe.
class XScreenSaverProbeTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!FServer.Installed()) {
            GTEST_SKIP() << FServer.Why().toStdString();
        }
        ASSERT_TRUE(FServer.Started()) << FServer.Why().toStdString();
        FDisplayName = FServer.DisplayName();
        FDisplay = XOpenDisplay(FDisplayName.toLatin1().constData());
        ASSERT_NE(FDisplay, nullptr) << FDisplayName.toStdString();
    }

    void TearDown() override {
        if (FDisplay != nullptr) {
            XCloseDisplay(FDisplay);
        }
    }

    // Runs "xset s <what>" against the test's server; false when it cannot be run.
    bool Xset(const char* what) {
        QProcess xset;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), FDisplayName);
        xset.setProcessEnvironment(env);
        xset.start(QStringLiteral("xset"), {QStringLiteral("s"), QString::fromLatin1(what)});
        return xset.waitForFinished(WaitMs) && xset.exitStatus() == QProcess::NormalExit && xset.exitCode() == 0;
    }

    PrivateXServer FServer;
    QString FDisplayName;
    Display* FDisplay = nullptr;
};

TEST_F(XScreenSaverProbeTest, FollowsTheServersScreenSaver) {
    TXScreenSaverProbe probe(FDisplay);
    ASSERT_TRUE(probe.Available());
    EXPECT_FALSE(probe.Running());

    if (QStandardPaths::findExecutable(QStringLiteral("xset")).isEmpty()) {
        GTEST_SKIP() << "xset is not installed";
    }
    ASSERT_TRUE(Xset("activate"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return probe.Running(); }, WaitMs));
    ASSERT_TRUE(Xset("reset"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !probe.Running(); }, WaitMs));
}

// The gamma ramps share the connection; their round trips read our events off the socket.
TEST_F(XScreenSaverProbeTest, SeesEventsReadBySomeoneElseOnTheConnection) {
    TXScreenSaverProbe probe(FDisplay);
    ASSERT_TRUE(probe.Available());
    if (QStandardPaths::findExecutable(QStringLiteral("xset")).isEmpty()) {
        GTEST_SKIP() << "xset is not installed";
    }
    ASSERT_TRUE(Xset("activate"));
    // xset has waited for the server, so the notify event is on its way before this round trip's
    // answer; both end up read, and the socket stays quiet.
    XSync(FDisplay, False);
    EXPECT_TRUE(probe.Running());
}

TEST(XScreenSaverProbeNoDisplayTest, WithoutADisplayNothingRuns) {
    TXScreenSaverProbe probe(nullptr);
    EXPECT_FALSE(probe.Available());
    EXPECT_FALSE(probe.Running());
}

#endif

}  // namespace

#include "screen_saver_probe_test.moc"
