/*
 * Checks how TPlaceFinder chooses between the place already known, the system's location service
 * and the look-up by script. A test prepares the state and the fake service, then calls Begin,
 * whose result says what the start can do at once. The service's answers arrive later over the
 * private bus, while the wait helpers run the event loop. They show up as the kind of
 * query.SystemPlace() and as LookUp signals, which a spy counts.
 */
#include "app/place_finder.h"

#include "core/app_state.h"
#include "fakes/fake_geoclue.h"
#include "fakes/private_bus_test.h"
#include "platform/system_location.h"
#include "scripting/console_io.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace {

// An upper bound only: qWaitFor returns as soon as its condition holds, so the full time is spent
// only when a test fails.
constexpr int WaitMs = 5000;

class NoProxy final : public ProxySource {
public:
    std::optional<QString> SystemProxy() override { return std::nullopt; }
};

using TKind = TSystemPlace::TKind;
using TFirst = TPlaceFinder::TFirst;

// The finder with the system's location service as a stand-in on a bus of the test's own. The
// query has no interpreter: what the finder leaves for it is read from its system place.
class PlaceFinderTest : public PrivateBusTest {
protected:
    // The service and the client get separate connections, so their calls really cross the bus.
    // The fade is set to 0 so that the look-up that follows it comes without delay.
    void SetUpOnBus() override {
        FServiceBus = Connect(QStringLiteral("geoclue"));
        FBus = Connect(QStringLiteral("daylume"));
        ASSERT_TRUE(FBus.isConnected());
        state.FadeMSecs = 0;
        console.SetOutput(&lines);
    }

    // Not part of the set-up, so that a test can leave the service absent, or first set what it
    // will answer.
    void Serve() { ASSERT_TRUE(service.Serve(FServiceBus)); }

    void Known(float latitude, float longitude) {
        state.Geo.lat = latitude;
        state.Geo.long_ = longitude;
        state.Geo.loc = QStringLiteral("Berlin");
    }

    // A finder whose client has no fix after boundMs; with noBus, as where there is no system bus.
    std::unique_ptr<TPlaceFinder> Finder(int boundMs = TSystemLocation::DefaultFixTimeoutMs, bool noBus = false) {
        // The finder may call this long after Finder has returned, as when "Manual Location" is
        // unticked, hence the copies of boundMs and noBus. The counter rises even when no client
        // comes back, so it counts requests for one.
        auto create = [this, boundMs, noBus]() -> std::unique_ptr<TSystemLocation> {
            ++made;
            return noBus ? nullptr : std::make_unique<TSystemLocation>(FBus, boundMs);
        };
        auto finder = std::make_unique<TPlaceFinder>(state, query, create, &console);
        // The spy is attached before the caller can run Begin, so no signal is missed. A second
        // call to Finder replaces it, and the count starts again from 0.
        lookUps = std::make_unique<QSignalSpy>(finder.get(), &TPlaceFinder::LookUp);
        return finder;
    }

    bool WaitForKind(TKind kind) {
        return QTest::qWaitFor([this, kind] { return query.SystemPlace().Kind == kind; }, WaitMs);
    }
    // Once the client listens for its places: the service's answer to Start has come back.
    bool WaitForStart() {
        // The log keeps earlier calls, so this can only wait for the first Start; a repeated one
        // has to be counted.
        return QTest::qWaitFor([this] { return service.Calls().contains(QStringLiteral("Start")); }, WaitMs);
    }
    bool WaitForLookUps(int count) {
        // The count covers the finder's whole life: waiting for 2 after having seen 1 means one
        // more look-up.
        return QTest::qWaitFor([this, count] { return lookUps->size() >= count; }, WaitMs);
    }

    TAppState state;
    NoProxy proxy;
    // Has to stay below state and proxy, which its initializer uses: members are built in the
    // order of their declaration.
    TLocationQuery query{nullptr, state, proxy};
    TConsoleIO console;
    TConsoleLines lines;
    FakeGeoClue service;
    int made = 0;
    std::unique_ptr<QSignalSpy> lookUps;

private:
    // QDBusConnection has no default constructor, so both are built by name here and replaced in
    // SetUpOnBus.
    QDBusConnection FServiceBus{QString()};
    QDBusConnection FBus{QString()};
};

TEST_F(PlaceFinderTest, AFixAtTheKnownPlaceNeedsNoNewCurveAndServesTheLaterQueries) {
    Known(52.52f, 13.40f);
    // The fix lies roughly 360 m from the known place: 0.0012 degrees north and 0.0049 degrees
    // east of it.
    service.PlaceOnStart = FakeGeoClue::Place(52.5212, 13.4049, 25000);
    Serve();
    const auto finder = Finder();
    EXPECT_EQ(finder->Begin(0), TFirst::Local);
    // Still Coming, because the answer is handled only once the event loop runs, first in
    // WaitForKind below.
    EXPECT_EQ(query.SystemPlace().Kind, TKind::Coming);
    EXPECT_FALSE(finder->AwaitsPlace());
    ASSERT_TRUE(WaitForKind(TKind::Found));
    EXPECT_DOUBLE_EQ(query.SystemPlace().Latitude, 52.5212);
    // That a signal stays away cannot be waited for, so a wrong look-up gets a short while to
    // appear.
    QTest::qWait(50);
    EXPECT_EQ(lookUps->size(), 0);
    EXPECT_TRUE(lines.Lines().isEmpty());
    EXPECT_TRUE(service.Calls().contains(QStringLiteral("Set DesktopId=daylume (s)")))
        << qPrintable(service.Calls().join(u'\n'));
}

TEST_F(PlaceFinderTest, AFixElsewhereAndEveryLaterMoveMakeANewCurve) {
    Known(52.52f, 13.40f);
    service.PlaceOnStart = FakeGeoClue::Place(48.85, 2.35, 5000);
    Serve();
    const auto finder = Finder();
    EXPECT_EQ(finder->Begin(0), TFirst::Local);
    ASSERT_TRUE(WaitForLookUps(1));
    // The query took the place meanwhile.
    state.Geo.lat = 48.85f;
    state.Geo.long_ = 2.35f;
    // The first look-up does not prove that Start has been answered, and a move sent before the
    // client listens could be lost.
    ASSERT_TRUE(WaitForStart());
    service.Move(FakeGeoClue::Place(53.55, 9.99, 5000));
    ASSERT_TRUE(WaitForLookUps(2));
    EXPECT_DOUBLE_EQ(query.SystemPlace().Longitude, 9.99);
}

TEST_F(PlaceFinderTest, WithNoPlaceKnownTheStartWaitsForTheService) {
    Serve();
    const auto finder = Finder();
    // Known was not called, so there is no place to start from, and the first look-up comes only
    // with the service's place.
    EXPECT_EQ(finder->Begin(0), TFirst::Nothing);
    EXPECT_TRUE(finder->AwaitsPlace());
    ASSERT_TRUE(WaitForStart());
    EXPECT_EQ(lookUps->size(), 0);
    service.Move(FakeGeoClue::Place(48.85, 2.35, 5000));
    ASSERT_TRUE(WaitForLookUps(1));
    EXPECT_FALSE(finder->AwaitsPlace());
    EXPECT_EQ(query.SystemPlace().Kind, TKind::Found);
}

// The defaults describe a service that is there and does not refuse, so a row names only what
// differs. Designated initializers must follow the order of declaration, so moving a field can
// break the rows below.
struct FallbackCase {
    const char* Name;
    bool Served = true;
    bool Refused = false;
    bool NoBus = false;
    int BoundMs = TSystemLocation::DefaultFixTimeoutMs;
    const char* Why = "";
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in messages instead
// of its bytes.
void PrintTo(const FallbackCase& row, std::ostream* os) {
    *os << row.Name;
}

class PlaceFinderFallbackTest : public PlaceFinderTest, public ::testing::WithParamInterface<FallbackCase> {};

// Refused, absent, silent or no bus at all: one line says why, and the script looks the place up.
// A place the service finds after all still counts.
TEST_P(PlaceFinderFallbackTest, WithoutAnAnswerTheScriptLooksThePlaceUp) {
    const FallbackCase& row = GetParam();
    if (row.Refused) {
        service.RefuseStart = FakeGeoClue::TRefusal{QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                                                    QStringLiteral("Geolocation disabled for UID 1000")};
    }
    if (row.Served) {
        Serve();
    }
    Known(52.52f, 13.40f);
    const auto finder = Finder(row.BoundMs, row.NoBus);
    // The known place lets the start go on in all the cases, even where the factory returns no
    // client.
    EXPECT_EQ(finder->Begin(0), TFirst::Local);
    ASSERT_TRUE(WaitForLookUps(1));
    EXPECT_EQ(query.SystemPlace().Kind, TKind::None);
    ASSERT_EQ(lines.Lines().size(), 1);
    EXPECT_TRUE(lines.Lines().front().contains(QString::fromUtf8(row.Why))) << qPrintable(lines.Lines().front());
    EXPECT_TRUE(lines.Lines().front().contains(u"the location script looks it up"));
    // Of the four rows only "Silent" gets here: its 200 ms run out, the script is asked, and then
    // the service reports a place after all. That brings a second look-up but no second console
    // line.
    if (row.Served && !row.Refused) {
        ASSERT_TRUE(WaitForStart());
        service.Move(FakeGeoClue::Place(48.85, 2.35, 5000));
        ASSERT_TRUE(WaitForLookUps(2));
        EXPECT_EQ(query.SystemPlace().Kind, TKind::Found);
        EXPECT_EQ(lines.Lines().size(), 1);
    }
}

// The lambda makes the row's name the end of the test's name, as in
// Answers/PlaceFinderFallbackTest.WithoutAnAnswerTheScriptLooksThePlaceUp/Silent. Names must
// therefore be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Answers, PlaceFinderFallbackTest,
    ::testing::Values(FallbackCase{.Name = "Refused", .Refused = true, .Why = "AccessDenied"},
                      FallbackCase{.Name = "Absent", .Served = false, .Why = "no location service"},
                      FallbackCase{.Name = "Silent", .BoundMs = 200, .Why = "no fix within 0.2 s"},
                      FallbackCase{.Name = "NoBus", .Served = false, .NoBus = true, .Why = "there is no system bus"}),
    [](const ::testing::TestParamInfo<FallbackCase>& info) { return std::string(info.param.Name); });

// Switched off, or a place typed in: the service is not asked, and the start runs as without it.
TEST_F(PlaceFinderTest, SwitchedOffOrTypedInTheServiceIsNotAsked) {
    // The service is running, so an empty call log shows the finder's choice and not an absent
    // service.
    Serve();
    Known(52.52f, 13.40f);
    state.SystemLocation = false;
    {
        const auto finder = Finder();
        EXPECT_EQ(finder->Begin(0), TFirst::Local);
        ASSERT_TRUE(WaitForLookUps(1));  // the lookup after the fade, as always
    }
    // Switched on again, so that the typed place alone keeps the service from being asked.
    state.SystemLocation = true;
    state.ManualLocation = true;
    {
        const auto finder = Finder();
        EXPECT_EQ(finder->Begin(0), TFirst::Full);
        QTest::qWait(50);
        EXPECT_EQ(lookUps->size(), 0);
    }
    // The counter belongs to the fixture, so 0 covers both finders.
    EXPECT_EQ(made, 0);
    EXPECT_TRUE(service.Calls().isEmpty()) << qPrintable(service.Calls().join(u'\n'));
}

// Ticking "Manual Location" stops the client; unticking it asks the service again.
TEST_F(PlaceFinderTest, TheTypedPlaceStopsTheClientAndItsEndAsksAgain) {
    service.PlaceOnStart = FakeGeoClue::Place(52.52, 13.40, 25000);
    Serve();
    Known(52.52f, 13.40f);
    const auto finder = Finder();
    finder->Begin(0);
    ASSERT_TRUE(WaitForKind(TKind::Found));
    // No program runs around the finder here, so the test itself marks the start as done before
    // the box is ticked.
    state.Started = true;
    state.ManualLocation = true;
    // The state changes first and the finder is told afterwards; the same order holds for the
    // unticking below.
    finder->ManualChanged(true);
    EXPECT_EQ(query.SystemPlace().Kind, TKind::None);
    // The place is dropped within the call, but Stop has to travel over the bus and is waited for.
    ASSERT_TRUE(QTest::qWaitFor([this] { return service.Calls().contains(QStringLiteral("Stop")); }, WaitMs));
    state.ManualLocation = false;
    finder->ManualChanged(false);
    EXPECT_EQ(query.SystemPlace().Kind, TKind::Coming);
    ASSERT_TRUE(WaitForKind(TKind::Found));
    // One Start comes from Begin and one from the unticking; a mere contains would already be met
    // by the first.
    EXPECT_EQ(service.Calls().count(QStringLiteral("Start")), 2) << qPrintable(service.Calls().join(u'\n'));
}

// A start with a typed place asks nothing; unticking "Manual Location" later asks the service then.
TEST_F(PlaceFinderTest, APlaceTypedInAtStartAsksTheServiceOnceItIsGivenUp) {
    service.PlaceOnStart = FakeGeoClue::Place(48.85, 2.35, 5000);
    Serve();
    Known(52.52f, 13.40f);
    state.ManualLocation = true;
    const auto finder = Finder();
    EXPECT_EQ(finder->Begin(0), TFirst::Full);
    state.Started = true;
    // Begin left the factory alone; the single client is made within ManualChanged(false).
    EXPECT_EQ(made, 0);
    state.ManualLocation = false;
    finder->ManualChanged(false);
    EXPECT_EQ(made, 1);
    // The service's place is far from the known one, so the fix leads to a look-up.
    ASSERT_TRUE(WaitForLookUps(1));
    EXPECT_EQ(query.SystemPlace().Kind, TKind::Found);
}

}  // namespace
