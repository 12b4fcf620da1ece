/*
 * Checks how a D-Bus property map becomes a location fix, and how TSystemLocation asks a GeoClue
 * service for places and reports what comes of it. The first part needs no bus: it runs
 * LocationFix over a table of maps. The rest puts a fake service and the program on two
 * connections of a private bus, starts a TSystemLocation and watches its Fix and Unavailable
 * signals through spies. Messages travel asynchronously, so the tests wait for a signal to arrive
 * and then call Settle before asserting that nothing more came. The fake's behaviour is set before
 * Start, and the calls it recorded show what the program asked for.
 */
#include "platform/system_location.h"

#include "fakes/fake_geoclue.h"
#include "fakes/private_bus_test.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Upper limit for a wait, not a delay: qWaitFor returns as soon as its condition holds, so the
// full five seconds pass only when a test is about to fail.
constexpr int WaitMs = 5000;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Infinity = std::numeric_limits<double>::infinity();

using TRefusal = FakeGeoClue::TRefusal;

// The defaulted comparison is exact on doubles, which works because the values are passed on
// without arithmetic. A NaN never equals itself, so an expected fix cannot hold one; an unknown
// accuracy is expected as -1 instead.
struct TSeenFix {
    double Latitude;
    double Longitude;
    double Accuracy;
    bool operator==(const TSeenFix&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it in failure messages, where it
// would otherwise dump the raw bytes of the struct.
void PrintTo(const TSeenFix& fix, std::ostream* os) {
    *os << fix.Latitude << ", " << fix.Longitude << " within " << fix.Accuracy << " m";
}

QVariantMap Place(const TSeenFix& fix) {
    return FakeGeoClue::Place(fix.Latitude, fix.Longitude, fix.Accuracy);
}

const TSeenFix Berlin{52.52, 13.405, 25000};
const TSeenFix Hamburg{53.55, 9.99, 12000};

// Shares its error name with NoAgent; the message alone tells the two refusals apart, so the rows
// that use them look for both name and message in the reason.
const TRefusal LocationOff{QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                           QStringLiteral("Geolocation disabled for UID 1000")};
const TRefusal NoAgent{QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                       QStringLiteral("'daylume' disallowed, no agent for UID 1000")};

// Each spy entry is the argument list of one emission, in the order latitude, longitude, accuracy.
// Comparing the whole vector therefore checks the number and the order of the fixes as well as
// their values.
std::vector<TSeenFix> Fixes(const QSignalSpy& spy) {
    std::vector<TSeenFix> fixes;
    for (const QList<QVariant>& fix : spy) {
        fixes.push_back({fix.at(0).toDouble(), fix.at(1).toDouble(), fix.at(2).toDouble()});
    }
    return fixes;
}

// ---------------------------------------------------------------------------------------------
// What counts as a place

struct PlaceCase {
    const char* Name;
    QVariantMap Properties;
    // Nothing here means that the properties must be rejected.
    std::optional<TSeenFix> Expected;
};

void PrintTo(const PlaceCase& row, std::ostream* os) {
    *os << row.Name;
}

class LocationFixTest : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(LocationFixTest, OnlyAPlaceOnEarthIsAFix) {
    const std::optional<TLocationFix> fix = LocationFix(GetParam().Properties);
    // Has to be an ASSERT: once both sides agree, a fix that is present guarantees that Expected
    // can be dereferenced below.
    ASSERT_EQ(fix.has_value(), GetParam().Expected.has_value());
    if (fix) {
        EXPECT_EQ((TSeenFix{fix->Latitude, fix->Longitude, fix->AccuracyMetres}), *GetParam().Expected);
    }
}

// Takes the map by value, so the removal changes a copy and the caller's map keeps its entry.
QVariantMap Without(QVariantMap properties, const char* name) {
    properties.remove(QString::fromLatin1(name));
    return properties;
}

// Inserting under a key that is already there replaces its value, so a row can swap one property
// for another type and leave the rest of a good place intact.
QVariantMap With(QVariantMap properties, const char* name, const QVariant& value) {
    properties.insert(QString::fromLatin1(name), value);
    return properties;
}

// The limits themselves count as places: 90 and 180 pass, 90.5 and 180.5 do not. A coordinate that
// is missing, not finite or of the wrong type rejects the whole place, even the text "13.4", which
// QVariant could convert to a number. Accuracy is treated more mildly: when it is missing or NaN,
// the place stands and its accuracy becomes -1.
INSTANTIATE_TEST_SUITE_P(
    Places, LocationFixTest,
    ::testing::Values(PlaceCase{"City", Place(Berlin), Berlin},
                      PlaceCase{"NorthEastEdge", FakeGeoClue::Place(90, 180, 0), TSeenFix{90, 180, 0}},
                      PlaceCase{"SouthWestEdge", FakeGeoClue::Place(-90, -180, 10), TSeenFix{-90, -180, 10}},
                      PlaceCase{"LatitudeAboveTheNorthPole", FakeGeoClue::Place(90.5, 13, 10), std::nullopt},
                      PlaceCase{"LatitudeBelowTheSouthPole", FakeGeoClue::Place(-91, 13, 10), std::nullopt},
                      PlaceCase{"LongitudeTooFarEast", FakeGeoClue::Place(52, 180.5, 10), std::nullopt},
                      PlaceCase{"LongitudeTooFarWest", FakeGeoClue::Place(52, -181, 10), std::nullopt},
                      PlaceCase{"LatitudeNaN", FakeGeoClue::Place(NaN, 13, 10), std::nullopt},
                      PlaceCase{"LongitudeNaN", FakeGeoClue::Place(52, NaN, 10), std::nullopt},
                      PlaceCase{"LatitudeInfinite", FakeGeoClue::Place(Infinity, 13, 10), std::nullopt},
                      PlaceCase{"NoLatitude", Without(Place(Berlin), "Latitude"), std::nullopt},
                      PlaceCase{"LongitudeAsText", With(Place(Berlin), "Longitude", QStringLiteral("13.4")),
                                std::nullopt},
                      // GeoClue's own word for an accuracy it does not know is -1.
                      PlaceCase{"AccuracyUnknown", FakeGeoClue::Place(52.52, 13.405, -1), TSeenFix{52.52, 13.405, -1}},
                      PlaceCase{"AccuracyNaN", FakeGeoClue::Place(52.52, 13.405, NaN), TSeenFix{52.52, 13.405, -1}},
                      PlaceCase{"NoAccuracy", Without(Place(Berlin), "Accuracy"), TSeenFix{52.52, 13.405, -1}}),
    [](const ::testing::TestParamInfo<PlaceCase>& info) { return std::string(info.param.Name); });

// ---------------------------------------------------------------------------------------------
// On a bus of the test's own: one connection for the program, one for the stand-in service

class SystemLocationTest : public PrivateBusTest {
protected:
    void SetUpOnBus() override {
        FServiceBus = Connect(QStringLiteral("geoclue"));
        FBus = Connect(QStringLiteral("daylume"));
        ASSERT_TRUE(FBus.isConnected());
    }

    // Left out of SetUpOnBus so that a test can first prepare the fake's answers, or leave the
    // service off the bus altogether.
    void Serve() { ASSERT_TRUE(FService.Serve(FServiceBus)); }

    // Returns once every message between the program's connection and these parties so far has been
    // handled, and the calls the program made on them: a round of Marks for what was on its way, one
    // more for the reads it led to.
    bool Settle(const std::vector<QDBusConnection>& parties) {
        // D-Bus keeps the order of messages between two connections, and the two rounds rest on
        // that. Say the service has announced a place: the answer to the first Mark arrives behind
        // that signal, so by then the program has sent its read. The answer to the second Mark
        // arrives behind the reply to that read. With a single round, a fix still being read could
        // be missed.
        for (int round = 0; round < 2; ++round) {
            for (const QDBusConnection& party : parties) {
                // Addressed by unique name, so the Mark reaches exactly this connection whichever
                // well-known name it owns.
                QDBusPendingCallWatcher mark(FBus.asyncCall(
                    QDBusMessage::createMethodCall(party.baseService(), FakeGeoClue::RootPath,
                                                   QStringLiteral("test.Barrier"), QStringLiteral("Mark"))));
                bool answered = false;
                QObject::connect(&mark, &QDBusPendingCallWatcher::finished, [&answered] { answered = true; });
                // Waiting here runs the event loop, which is what lets the queued messages be
                // handled at all. An error reply counts as a failure to settle, since it does not
                // come from a working barrier.
                if (!QTest::qWaitFor([&answered] { return answered; }, WaitMs) || mark.isError()) {
                    return false;
                }
            }
        }
        return true;
    }
    bool Settle() { return Settle({FServiceBus}); }

    // Once the client listens for its places.
    bool WaitForStart() {
        // Seeing Start in the list shows that the service received the call; Settle then lets the
        // reply get back to the program.
        return QTest::qWaitFor([this] { return FService.Calls().contains(QStringLiteral("Start")); }, WaitMs) &&
               Settle();
    }

    FakeGeoClue FService;
    // QDBusConnection has no default constructor, so both members begin as placeholders that
    // SetUpOnBus replaces.
    QDBusConnection FServiceBus{QString()};
    QDBusConnection FBus{QString()};
};

// How a start ends, for each way the service can answer.
struct StartCase {
    // The defaults describe a connected bus with a service that refuses nothing, so a row names
    // just what differs. Designated initializers must follow the order of declaration, which
    // matters when a field is added or moved.
    const char* Name = "";
    bool Connected = true;
    bool Served = true;
    std::optional<TRefusal> RefuseGetClient = std::nullopt;
    std::optional<TRefusal> RefuseStart = std::nullopt;
    std::optional<TSeenFix> PlaceOnStart = std::nullopt;
    std::optional<TSeenFix> PlaceLater = std::nullopt;  // told 300 ms after the client started
    int BoundMs = TSystemLocation::DefaultFixTimeoutMs;
    // what comes of it: a fix, or Unavailable with a reason that holds all of these
    std::optional<TSeenFix> Fix = std::nullopt;
    QStringList Why = {};
    // True by default because running out of time does not end the attempt; the rows with a
    // refusal, no service or no bus set it to false.
    bool RunningAfter = true;
};

void PrintTo(const StartCase& row, std::ostream* os) {
    *os << row.Name;
}

// Adds the parameter through WithParamInterface, so the plain TEST_F tests can go on using the
// same fixture without one.
class SystemLocationStartTest : public SystemLocationTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(SystemLocationStartTest, GivesAFixOrSaysWhyNot) {
    const StartCase& row = GetParam();
    FService.RefuseGetClient = row.RefuseGetClient;
    FService.RefuseStart = row.RefuseStart;
    if (row.PlaceOnStart) {
        FService.PlaceOnStart = Place(*row.PlaceOnStart);
    }
    if (row.Served) {
        Serve();
    }
    // A name under which no connection was ever opened yields a disconnected QDBusConnection,
    // which plays a machine without a bus.
    const QDBusConnection bus = row.Connected ? FBus : QDBusConnection(QStringLiteral("system-location-test-no-bus"));
    TSystemLocation location(bus, row.BoundMs);
    // Both spies are attached before Start, so a signal sent during the call itself would be
    // counted too.
    QSignalSpy fixes(&location, &TSystemLocation::Fix);
    QSignalSpy unavailable(&location, &TSystemLocation::Unavailable);
    location.Start();
    if (row.PlaceLater) {
        // A place announced before the client listens would go unheard, so the move is scheduled
        // after the start has gone through.
        ASSERT_TRUE(WaitForStart());
        QTimer::singleShot(300, &location, [this, &row] { FService.Move(Place(*row.PlaceLater)); });
    }

    // Either signal ends the wait, so a wrong outcome fails at the checks below instead of running
    // into the time limit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fixes.count() + unavailable.count() > 0; }, WaitMs));
    // The fake gets its connection through Serve, so without that call there is nobody to answer a
    // Mark. Where there is, settling gives a surplus signal the chance to show up before the
    // counts are read.
    if (row.Served) {
        ASSERT_TRUE(Settle());
    }
    if (row.Fix) {
        EXPECT_EQ(Fixes(fixes), std::vector<TSeenFix>{*row.Fix});
        EXPECT_EQ(unavailable.count(), 0);
    } else {
        EXPECT_EQ(fixes.count(), 0);
        // Stops the test on a wrong count, because first() below needs an entry to read.
        ASSERT_EQ(unavailable.count(), 1);
        const QString why = unavailable.first().first().toString();
        for (const QString& part : row.Why) {
            EXPECT_TRUE(why.contains(part)) << why.toStdString() << " lacks " << part.toStdString();
        }
    }
    EXPECT_EQ(location.Running(), row.RunningAfter);
}

// In NoFixInTime the bound of 200 ms has to appear in the reason as 0.2 s, and the location is
// still running afterwards. FixLate keeps the default bound, and its place is told 300 ms after
// the start.
INSTANTIATE_TEST_SUITE_P(
    Answers, SystemLocationStartTest,
    ::testing::Values(StartCase{.Name = "FixAtOnce", .PlaceOnStart = Berlin, .Fix = Berlin},
                      StartCase{.Name = "FixLate", .PlaceLater = Hamburg, .Fix = Hamburg},
                      StartCase{.Name = "NoFixInTime", .BoundMs = 200, .Why = {QStringLiteral("no fix within 0.2 s")}},
                      StartCase{.Name = "ClientRefused",
                                .RefuseGetClient = LocationOff,
                                .Why = {QStringLiteral("GetClient"), LocationOff.Name, LocationOff.Message},
                                .RunningAfter = false},
                      StartCase{.Name = "StartRefused",
                                .RefuseStart = NoAgent,
                                .Why = {QStringLiteral("Start"), NoAgent.Name, NoAgent.Message},
                                .RunningAfter = false},
                      StartCase{.Name = "NoService",
                                .Served = false,
                                .Why = {QStringLiteral("no location service"),
                                        QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown")},
                                .RunningAfter = false},
                      StartCase{.Name = "NoBus",
                                .Connected = false,
                                .Served = false,
                                .Why = {QStringLiteral("org.freedesktop.DBus.Error.Disconnected")},
                                .RunningAfter = false}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return std::string(info.param.Name); });

// The service checks the desktop id when the client starts, so all of it is set before, with the
// types the service takes.
TEST_F(SystemLocationTest, NamesTheProgramAndSetsTheClientUpBeforeItStarts) {
    Serve();
    FService.PlaceOnStart = Place(Berlin);
    TSystemLocation location(FBus);
    QSignalSpy fixes(&location, &TSystemLocation::Fix);
    location.Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fixes.count() == 1; }, WaitMs));
    // Comparing the complete list pins the order, the values and the D-Bus types at once: s is a
    // string, u an unsigned 32-bit integer. An extra call would fail it too.
    EXPECT_EQ(FService.Calls(),
              (QStringList{QStringLiteral("GetClient"), QStringLiteral("Set DesktopId=daylume (s)"),
                           QStringLiteral("Set RequestedAccuracyLevel=4 (u)"),
                           QStringLiteral("Set DistanceThreshold=5000 (u)"), QStringLiteral("Start")}));
}

// Travel: each new place is a fix of its own; a place that is none is passed over.
TEST_F(SystemLocationTest, EachNewPlaceIsAFix) {
    Serve();
    FService.PlaceOnStart = Place(Berlin);
    TSystemLocation location(FBus);
    QSignalSpy fixes(&location, &TSystemLocation::Fix);
    location.Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fixes.count() == 1; }, WaitMs));
    // Sent ahead of the good place on the same connection, so it has been announced by the time
    // Hamburg's fix arrives; the final list shows that it left no trace.
    FService.Move(FakeGeoClue::Place(NaN, 10, 100));
    FService.Move(Place(Hamburg));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fixes.count() == 2; }, WaitMs));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Fixes(fixes), (std::vector<TSeenFix>{Berlin, Hamburg}));
}

// Another program on the bus sends the client's signal, to everyone and to the program alone, naming
// places it serves itself at the paths the service uses. Neither its places nor a second reading of
// the service's are told.
TEST_F(SystemLocationTest, ALocationUpdatedFromAnotherConnectionIsIgnored) {
    Serve();
    FService.PlaceOnStart = Place(Berlin);
    QDBusConnection forgerBus = Connect(QStringLiteral("forger"));
    FakeGeoClue forger;
    ASSERT_TRUE(forger.Serve(forgerBus, false));
    TSystemLocation location(FBus);
    QSignalSpy fixes(&location, &TSystemLocation::Fix);
    location.Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fixes.count() == 1; }, WaitMs));
    FService.Move(Place(Hamburg));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fixes.count() == 2; }, WaitMs));

    const TSeenFix forged{1, 2, 3};
    forger.Move(Place(forged));
    // A signal sent to a unique name is delivered whether or not the receiver has a match rule for
    // it, so this one tests something the broadcast above does not.
    forger.Move(Place(forged), FBus.baseService());
    // The forger comes first: its signals are flushed in the first round, and any read they caused
    // at the service is answered by the end of the second.
    ASSERT_TRUE(Settle({forgerBus, FServiceBus}));
    EXPECT_EQ(Fixes(fixes), (std::vector<TSeenFix>{Berlin, Hamburg}));
}

// Once the bound has passed without a fix, the caller has been told; a place found after all is
// still worth having.
TEST_F(SystemLocationTest, AFixAfterTheBoundIsStillTold) {
    Serve();
    TSystemLocation location(FBus, 150);
    QSignalSpy fixes(&location, &TSystemLocation::Fix);
    QSignalSpy unavailable(&location, &TSystemLocation::Unavailable);
    location.Start();
    // Waiting for Unavailable makes sure the bound has passed before the place is announced.
    ASSERT_TRUE(QTest::qWaitFor([&] { return unavailable.count() == 1; }, WaitMs));
    FService.Move(Place(Berlin));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fixes.count() == 1; }, WaitMs));
    EXPECT_EQ(Fixes(fixes), std::vector<TSeenFix>{Berlin});
    EXPECT_EQ(unavailable.count(), 1);
}

// The bound runs only until the first fix.
TEST_F(SystemLocationTest, AFixInTimeKeepsUnavailableUntold) {
    constexpr int BoundMs = 2000;
    Serve();
    FService.PlaceOnStart = Place(Berlin);
    TSystemLocation location(FBus, BoundMs);
    QSignalSpy fixes(&location, &TSystemLocation::Fix);
    QSignalSpy unavailable(&location, &TSystemLocation::Unavailable);
    // Started before the location, so the measured time covers the whole of the bound's run so
    // far.
    QElapsedTimer started;
    started.start();
    location.Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fixes.count() == 1; }, WaitMs));
    // A fix slower than the bound would rightly be preceded by Unavailable, so the test stops here
    // instead of blaming the code.
    ASSERT_LT(started.elapsed(), BoundMs) << "the fix came too late for this test to tell anything";
    // Waits until 500 ms past the bound, counted from the start: a fix after 40 ms leaves 2460 ms
    // to wait. The check above keeps the result positive.
    QTest::qWait(static_cast<int>(BoundMs + 500 - started.elapsed()));
    EXPECT_EQ(unavailable.count(), 0);
}

// A refusal that comes after the bound was told is not told again; the attempt is over all the same.
TEST_F(SystemLocationTest, UnavailableIsToldOnce) {
    Serve();
    // The fake keeps its answer back until AnswerHeld, so the 150 ms bound is sure to run out
    // before the refusal arrives.
    FService.HoldGetClient = true;
    FService.RefuseGetClient = LocationOff;
    TSystemLocation location(FBus, 150);
    QSignalSpy unavailable(&location, &TSystemLocation::Unavailable);
    location.Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return unavailable.count() == 1; }, WaitMs));
    FService.AnswerHeld();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(unavailable.count(), 1);
    // The one reason told is the timeout's, not that of the refusal which came later.
    EXPECT_TRUE(unavailable.first().first().toString().contains(QStringLiteral("no fix")));
    EXPECT_FALSE(location.Running());
}

// Stopped, or gone: the service is told to stop the client, and nothing more is told.
class SystemLocationEndTest : public SystemLocationTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SystemLocationEndTest, StopsTheClient) {
    const bool destroyed = GetParam();
    Serve();
    FService.PlaceOnStart = Place(Berlin);
    // Held by pointer so that the location can be destroyed in the middle of the test while the
    // spy and the bus live on.
    auto location = std::make_unique<TSystemLocation>(FBus);
    QSignalSpy fixes(location.get(), &TSystemLocation::Fix);
    location->Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fixes.count() == 1; }, WaitMs));
    if (destroyed) {
        location.reset();
    } else {
        location->Stop();
        EXPECT_FALSE(location->Running());
        // Announced after the stop; the fix count of 1 at the end shows that it was not passed on.
        FService.Move(Place(Hamburg));
    }
    // The Stop call may still be on its way, above all when the object that sent it is already
    // gone.
    ASSERT_TRUE(Settle());
    EXPECT_EQ(FService.Calls().last(), QStringLiteral("Stop"));
    EXPECT_EQ(FService.Calls().count(QStringLiteral("Stop")), 1);
    EXPECT_EQ(fixes.count(), 1);
}

INSTANTIATE_TEST_SUITE_P(Ends, SystemLocationEndTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Destroyed" : "Stopped");
                         });

// Stopped while the service has not yet handed out the client: the client is not set up, nor started.
TEST_F(SystemLocationTest, AStopBeforeTheClientCameStartsNothing) {
    Serve();
    FService.HoldGetClient = true;
    TSystemLocation location(FBus);
    QSignalSpy unavailable(&location, &TSystemLocation::Unavailable);
    location.Start();
    // The stop has to fall between the request and its answer, so the test first waits until
    // GetClient has reached the service.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !FService.Calls().isEmpty(); }, WaitMs));
    location.Stop();
    FService.AnswerHeld();
    ASSERT_TRUE(Settle());
    // The late client gets no call whatever, not even a Stop.
    EXPECT_EQ(FService.Calls(), QStringList{QStringLiteral("GetClient")});
    EXPECT_EQ(unavailable.count(), 0);
}

}  // namespace
