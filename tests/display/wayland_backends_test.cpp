// The Wayland backends: the idle notification standing in for the screen saver and the gamma ramps
// through the compositor's gamma control. What headless sway cannot show (ext-idle-notify, outputs
// with a gamma ramp, a control held by another program) is shown by a compositor of the test's own;
// sway shows what a real wlroots compositor answers.
#include "display/gamma_ramp.h"
#include "display/sys_display.h"
#include "display/sys_display_factory.h"
#include "display/wayland/wayland_connection.h"
#include "display/wayland/wayland_idle_probe.h"
#include "display/wayland/wlr_gamma_ramp.h"

#include "fakes/fake_wayland_compositor.h"
#include "fakes/private_wayland_compositor.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcessEnvironment>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <string>

namespace {

// Upper bound in milliseconds for each WaitFor. A wait ends as soon as its condition holds, so the
// full ten seconds are spent only when an expectation fails.
constexpr int WaitMs = 10000;

// The ramp of a screen nobody has changed, three colours of 256 entries in one array. The tests
// compare against it wherever no control is held.
TGammaRamp Linear() {
    TGammaRamp ramp;
    for (std::size_t i = 0; i < ramp.size(); ++i) {
        // The modulo restarts the climb for each colour: entry 255 is 255 * 257 = 65535, the full
        // 16-bit value, and entry 256 is 0 again.
        ramp[i] = static_cast<std::uint16_t>((i % 256) * 257);
    }
    return ramp;
}

// Every entry differs and the three colours differ from each other, so a channel out of place or a
// shifted table shows.
TGammaRamp Recognisable() {
    TGammaRamp ramp;
    for (std::size_t i = 0; i < ramp.size(); ++i) {
        // The last entry, 767, is 1000 + 61 * 767 = 47787, which still fits 16 bits. A step above
        // 84 would wrap around and could give two entries the same value.
        ramp[i] = static_cast<std::uint16_t>(1000 + 61 * i);
    }
    return ramp;
}

// Polls the condition while Qt's event loop runs, and returns whether it came true in time. A
// plain sleep would not do: socket notifiers fire only from a running event loop, so the
// connection would not hear of anything sent meanwhile.
bool WaitFor(const std::function<bool()>& condition) {
    return QTest::qWaitFor(condition, WaitMs);
}

// ---------------------------------------------------------------------------------------------
// The idle notification

struct TIdleCase {
    // Becomes the suffix of the test's name, so it must be unique in the suite and made of letters
    // and digits.
    const char* Name;
    FakeWaylandCompositor::TOptions Options;
    // Whether the probe should find a usable protocol. When false, the test ends after checking
    // that nothing was requested, and Kde is not looked at.
    bool Available;
    bool Kde;  // which protocol the probe should use
};

class WaylandIdleProbeTest : public ::testing::TestWithParam<TIdleCase> {};

TEST_P(WaylandIdleProbeTest, FollowsTheSeatsIdleNotification) {
    FakeWaylandCompositor compositor(GetParam().Options);
    ASSERT_FALSE(compositor.DisplayPath().isEmpty()) << qPrintable(compositor.Why());
    TWaylandConnection connection(compositor.DisplayPath());
    ASSERT_TRUE(connection.Connected());
    // An odd timeout, so that finding 1234 in the compositor's request shows that the probe passed
    // on this value and not one of its own.
    TWaylandIdleProbe probe(&connection, 1234);
    int changes = 0;
    probe.SetChangeHandler([&changes] { ++changes; });

    // Asserted without a wait: the probe must know what the compositor offers by the time its
    // constructor returns.
    ASSERT_EQ(probe.Available(), GetParam().Available);
    // Holds in the unavailable cases too, which is why it stands before the early return.
    EXPECT_TRUE(probe.NotifiesChanges());
    EXPECT_FALSE(probe.Running());
    if (!GetParam().Available) {
        EXPECT_TRUE(compositor.IdleRequests().empty());
        return;
    }
    // The request travels over the socket, so the compositor may see it only some time after the
    // probe was made.
    ASSERT_TRUE(WaitFor([&] { return !compositor.IdleRequests().empty(); }));
    const std::vector<FakeWaylandCompositor::TIdleRequest> requests = compositor.IdleRequests();
    ASSERT_EQ(requests.size(), 1u) << "one notification, in one protocol";
    EXPECT_EQ(requests[0].TimeoutMs, 1234u);
    EXPECT_EQ(requests[0].Kde, GetParam().Kde);

    compositor.SetIdle(true);
    EXPECT_TRUE(WaitFor([&] { return probe.Running(); }));
    // The handler runs once for each turn of the state: 1 after going idle, 2 after coming back. A
    // probe that reported the same state twice would fail here.
    EXPECT_EQ(changes, 1);
    compositor.SetIdle(false);
    EXPECT_TRUE(WaitFor([&] { return !probe.Running(); }));
    EXPECT_EQ(changes, 2);
}

FakeWaylandCompositor::TOptions IdleOptions(bool seat, bool ext, bool kde) {
    FakeWaylandCompositor::TOptions options;
    options.Seat = seat;
    options.ExtIdle = ext;
    options.KdeIdle = kde;
    return options;
}

// The flags of IdleOptions are seat, ext and kde; the two after it are Available and Kde. NoSeat
// offers both protocols and still expects no probe, because an idle notification is asked for a
// particular seat.
INSTANTIATE_TEST_SUITE_P(Protocols, WaylandIdleProbeTest,
                         ::testing::Values(TIdleCase{"ExtIdleNotify", IdleOptions(true, true, false), true, false},
                                           TIdleCase{"KdeIdle", IdleOptions(true, false, true), true, true},
                                           TIdleCase{"BothPrefersExt", IdleOptions(true, true, true), true, false},
                                           TIdleCase{"NoProtocol", IdleOptions(true, false, false), false, false},
                                           TIdleCase{"NoSeat", IdleOptions(false, true, true), false, false}),
                         [](const ::testing::TestParamInfo<TIdleCase>& info) { return std::string(info.param.Name); });

// ---------------------------------------------------------------------------------------------
// The gamma ramps

FakeWaylandCompositor::TOptions Outputs(std::vector<int> gammaSizes) {
    // One output per entry, the entry being its ramp size; 0 makes an output without a ramp. The
    // other options keep their defaults, and tests that wait for an idle request on such a
    // compositor rely on those defaults offering a seat and an idle protocol.
    FakeWaylandCompositor::TOptions options;
    options.GammaSizes = std::move(gammaSizes);
    return options;
}

TEST(WlrGammaRampTest, WritesEveryOutputAtItsOwnSizeOnlyOnceAskedAndGivesTheControlsBack) {
    FakeWaylandCompositor compositor(Outputs({256, 1024, 0}));
    ASSERT_FALSE(compositor.DisplayPath().isEmpty()) << qPrintable(compositor.Why());
    TWaylandConnection connection(compositor.DisplayPath());
    TWlrGammaRamp gamma(&connection);

    TGammaRamp read{};
    ASSERT_TRUE(gamma.Read(read));
    EXPECT_EQ(read, Linear()) << "no control held: the compositor shows its linear ramp";
    // Nothing has been written yet, so this must neither take a control nor send a table. The loop
    // below checks that Read did not take one either.
    gamma.RestoreSaved();
    for (int output : {0, 1, 2}) {
        EXPECT_FALSE(compositor.ControlHeld(output))
            << "a night light holding output " << output << " would have been pushed aside";
    }

    const TGammaRamp ramp = Recognisable();
    // Succeeds although the third output refuses: one output without a ramp must not make the
    // write fail for the others.
    ASSERT_TRUE(gamma.Write(ramp));
    ASSERT_TRUE(WaitFor([&] { return !compositor.Tables(0).empty() && !compositor.Tables(1).empty(); }));
    EXPECT_EQ(compositor.Tables(0).front(), std::vector<std::uint16_t>(ramp.begin(), ramp.end()));
    const std::vector<std::uint16_t> large = compositor.Tables(1).front();
    ASSERT_EQ(large.size(), 3u * 1024);
    for (std::size_t i = 0; i < ramp.size(); ++i) {
        // The large output has 1024 / 256 = 4 entries for each one of the ramp, so entry i lands
        // at i * 4. This holds across colours too: entry 256, the first of the second colour,
        // lands at 1024. The entries in between are not checked.
        ASSERT_EQ(large[i * 4], ramp[i]) << "entry " << i % 256 << " of colour " << i / 256;
    }
    EXPECT_TRUE(compositor.Tables(2).empty()) << "an output without a ramp refuses it";
    ASSERT_TRUE(gamma.Read(read));
    EXPECT_EQ(read, ramp) << "the ramp the outputs show now";

    // A second ramp goes over the controls already held.
    ASSERT_TRUE(gamma.Write(Linear()));
    // Tables keeps every table received, so the count goes from 1 to 2 when the second ramp
    // arrives.
    EXPECT_TRUE(WaitFor([&] { return compositor.Tables(0).size() == 2; }));

    gamma.RestoreSaved();
    EXPECT_TRUE(WaitFor([&] { return !compositor.ControlHeld(0) && !compositor.ControlHeld(1); }))
        << "the compositor puts the outputs' own ramps back once the controls are let go";
    ASSERT_TRUE(gamma.Read(read));
    EXPECT_EQ(read, Linear());
}

TEST(WlrGammaRampTest, AControlHeldElsewhereIsLeftAloneAndAskedForAgainLater) {
    FakeWaylandCompositor compositor(Outputs({256}));
    ASSERT_FALSE(compositor.DisplayPath().isEmpty()) << qPrintable(compositor.Why());
    // Set before the connection exists, so the very first request for the control is refused.
    compositor.SetTakenElsewhere(0, true);
    TWaylandConnection connection(compositor.DisplayPath());
    TWlrGammaRamp gamma(&connection);

    // No wait is needed: Write itself returns the outcome, so it has to learn of the refusal
    // before it returns.
    EXPECT_FALSE(gamma.Write(Recognisable()));
    TGammaRamp read{};
    ASSERT_TRUE(gamma.Read(read));
    // The refused ramp must not be remembered as the one on screen.
    EXPECT_EQ(read, Linear());
    gamma.RestoreSaved();

    compositor.SetTakenElsewhere(0, false);
    // The same object asks again after its earlier refusal; one failed write must not disable it
    // for good. The single table counted below shows that the refused ramp was never delivered.
    EXPECT_TRUE(gamma.Write(Recognisable()));
    EXPECT_TRUE(WaitFor([&] { return compositor.Tables(0).size() == 1; }));
}

// ---------------------------------------------------------------------------------------------
// The compositor going away, and the factory's choice

bool AllNotifiersQuiet(const QObject& owner) {
    const QList<QSocketNotifier*> notifiers = owner.findChildren<QSocketNotifier*>();
    // An empty list counts as quiet, so a connection that deletes its notifiers passes as well as
    // one that only disables them.
    return std::none_of(notifiers.begin(), notifiers.end(), [](QSocketNotifier* n) { return n->isEnabled(); });
}

TEST(WaylandConnectionTest, TheCompositorGoingAwayEndsTheScreenSaverAndTheRampsQuietly) {
    FakeWaylandCompositor compositor(Outputs({256}));
    ASSERT_FALSE(compositor.DisplayPath().isEmpty()) << qPrintable(compositor.Why());
    TWaylandConnection connection(compositor.DisplayPath());
    TWaylandIdleProbe probe(&connection, 1000);
    TWlrGammaRamp gamma(&connection);
    int changes = 0;
    probe.SetChangeHandler([&changes] { ++changes; });
    ASSERT_TRUE(WaitFor([&] { return !compositor.IdleRequests().empty(); }));
    compositor.SetIdle(true);
    ASSERT_TRUE(WaitFor([&] { return probe.Running(); }));
    // Leaves a control held at the moment of the loss, so that the later RestoreSaved meets a
    // control whose compositor is gone.
    ASSERT_TRUE(gamma.Write(Recognisable()));

    compositor.End();
    ASSERT_TRUE(WaitFor([&] { return !connection.Connected(); }));
    EXPECT_FALSE(probe.Running()) << "nobody is left to say when the user is back";
    EXPECT_FALSE(probe.Available());
    // One change for going idle and at least one for the loss; how many the loss causes is left
    // open.
    EXPECT_GE(changes, 2) << "the display component must hear of it to look again";
    TGammaRamp read{};
    // With no compositor there is no ramp to report, unlike the case of no control held, where
    // Read succeeds with the linear ramp.
    EXPECT_FALSE(gamma.Read(read));
    EXPECT_FALSE(gamma.Write(Recognisable()));
    gamma.RestoreSaved();
    // A closed socket stays readable: a notifier left on it would keep the event loop busy.
    EXPECT_TRUE(AllNotifiersQuiet(connection));
}

// The compositor goes away while nothing has read from the connection yet, and the program ends
// before anything does: the probe's own farewell is what finds the socket closed, and the
// connection's news of it must not reach the probe that is being destroyed.
TEST(WaylandConnectionTest, AProbeEndingAfterAnUnnoticedLossEndsCleanly) {
    for (const bool kde : {false, true}) {
        SCOPED_TRACE(kde ? "KDE idle" : "ext-idle-notify");
        FakeWaylandCompositor::TOptions options = Outputs({256});
        options.ExtIdle = !kde;
        options.KdeIdle = kde;
        FakeWaylandCompositor compositor(options);
        ASSERT_FALSE(compositor.DisplayPath().isEmpty()) << qPrintable(compositor.Why());
        TWaylandConnection connection(compositor.DisplayPath());
        // On the heap, so that the probe can be destroyed at a chosen moment while the connection
        // lives on.
        auto probe = std::make_unique<TWaylandIdleProbe>(&connection, 1000);
        ASSERT_TRUE(WaitFor([&] { return !compositor.IdleRequests().empty(); }));

        compositor.End();
        // Must follow End directly. A WaitFor in between would run the event loop, and the
        // connection would notice the loss before the probe's destructor does.
        probe.reset();
        EXPECT_FALSE(connection.Connected());
    }
}

bool ScreenSaverServiceOnTheBus() {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return false;
    }
    for (const char* service :
         {"org.freedesktop.ScreenSaver", "org.gnome.Shell.ScreenShield", "org.gnome.ScreenSaver"}) {
        if (bus.interface()->isServiceRegistered(QLatin1String(service))) {
            return true;
        }
    }
    return false;
}

TEST(WaylandConnectionTest, TheFactoryPicksTheCompositorsBackendsInAWaylandSession) {
    FakeWaylandCompositor compositor(Outputs({256}));
    ASSERT_FALSE(compositor.DisplayPath().isEmpty()) << qPrintable(compositor.Why());
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Starts empty, not as a copy of the test's own environment, so the factory's choice rests on
    // the variables inserted here.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), compositor.DisplayPath());
    environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":99"));  // Xwayland's is not the screen
    environment.insert(QStringLiteral("DAYLUME_BACKLIGHT"), QStringLiteral("simulated"));
    environment.insert(QStringLiteral("DAYLUME_SIMULATED_STATE"), folder.filePath(QStringLiteral("panel")));
    environment.insert(QStringLiteral("DAYLUME_SYSFS_ROOT"), folder.filePath(QStringLiteral("sys")));
    environment.insert(QStringLiteral("DAYLUME_IDLE_TIMEOUT_MS"), QStringLiteral("2500"));

    std::unique_ptr<TSysDisplay> display = CreateSysDisplay(environment);
    ASSERT_TRUE(WaitFor([&] { return !compositor.IdleRequests().empty(); }));
    EXPECT_EQ(compositor.IdleRequests().front().TimeoutMs, 2500u);
    // A screen-saver service on the bus of the test's own desktop would come first, rightly.
    if (!ScreenSaverServiceOnTheBus()) {
        compositor.SetIdle(true);
        EXPECT_TRUE(WaitFor([&] { return display->InScreenSaver(); }));
    }

    SetColorGamma(display->GammaDevice(), 0xFFB96E, 22);
    ASSERT_TRUE(WaitFor([&] { return !compositor.Tables(0).empty(); }));
    // The expected table is built on the linear ramp because that is what Read gives while no
    // control is held. The output has 256 entries per colour, so the tables compare one to one.
    const TGammaRamp built = BuildColorGammaRamp(Linear(), 0xFFB96E, 22);
    EXPECT_EQ(compositor.Tables(0).front(), std::vector<std::uint16_t>(built.begin(), built.end()));

    // Destroyed while the compositor still runs, so that the release of the control can be
    // observed.
    display.reset();
    EXPECT_TRUE(WaitFor([&] { return !compositor.ControlHeld(0); })) << "the ramp is given back at the end";
}

// ---------------------------------------------------------------------------------------------
// Under headless sway

TEST(HeadlessSwayTest, TheSeatIdleRunsTheScreenSaverAndACursorMoveEndsIt) {
    PrivateWaylandCompositor sway;
    if (!sway.Started()) {
        GTEST_SKIP() << qPrintable(sway.Why());
    }
    TWaylandConnection connection(sway.DisplayPath());
    ASSERT_TRUE(connection.Connected());
    ASSERT_TRUE(connection.KdeIdle() || connection.IdleNotifier()) << "sway offers an idle protocol";
    // A short timeout, because the test waits for it to run out twice.
    TWaylandIdleProbe probe(&connection, 300);
    ASSERT_TRUE(probe.Available());

    EXPECT_TRUE(WaitFor([&] { return probe.Running(); }));
    // sway takes its own cursor commands for the seat's activity; a headless sway has no input
    // devices to move otherwise.
    ASSERT_TRUE(sway.Command(QStringLiteral("seat seat0 cursor move 1 1")));
    EXPECT_TRUE(WaitFor([&] { return !probe.Running(); }));
    EXPECT_TRUE(WaitFor([&] { return probe.Running(); })) << "and idle again after the timeout";

    // Headless outputs have no gamma ramp: sway refuses the control, and nothing is held or crashes.
    TWlrGammaRamp gamma(&connection);
    TGammaRamp read{};
    // The result is kept, not asserted: whichever way sway answers, Read must agree with it,
    // giving the written ramp after a success and the linear one after a refusal.
    const bool written = gamma.Write(Recognisable());
    ASSERT_TRUE(gamma.Read(read));
    EXPECT_EQ(read, written ? Recognisable() : Linear());
    gamma.RestoreSaved();

    // SIGKILL leaves sway no chance to say goodbye, so the closed socket is the only sign the
    // connection gets.
    sway.End(SIGKILL);
    EXPECT_TRUE(WaitFor([&] { return !connection.Connected(); }));
    EXPECT_FALSE(probe.Running());
    EXPECT_FALSE(gamma.Read(read));
}

}  // namespace
