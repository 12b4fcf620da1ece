#include "platform/light_sensor.h"

#include "fakes/fake_sensor_proxy.h"
#include "fakes/log_capture.h"
#include "fakes/private_bus_test.h"

#include <QDBusConnection>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <ostream>
#include <vector>

namespace {

constexpr int WaitMs = 5000;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Infinity = std::numeric_limits<double>::infinity();

struct TReading {
    double Value;
    bool VendorUnits;
    bool operator==(const TReading&) const = default;
};

void PrintTo(const TReading& reading, std::ostream* os) {
    *os << reading.Value << (reading.VendorUnits ? " (vendor)" : " lux");
}

std::vector<TReading> Readings(const QSignalSpy& spy) {
    std::vector<TReading> readings;
    for (const QList<QVariant>& level : spy) {
        readings.push_back({level.at(0).toDouble(), level.at(1).toBool()});
    }
    return readings;
}

std::vector<bool> Flags(const QSignalSpy& spy) {
    std::vector<bool> flags;
    for (const QList<QVariant>& told : spy) {
        flags.push_back(told.at(0).toBool());
    }
    return flags;
}

// On a bus of the test's own: one connection for the program, one for the stand-in sensor service.
class LightSensorTest : public PrivateBusTest {
protected:
    void SetUpOnBus() override {
        FServiceBus = Connect(QStringLiteral("sensor-proxy"));
        FBus = Connect(QStringLiteral("daylume"));
        ASSERT_TRUE(FBus.isConnected());
    }

    void TearDownOnBus() override { FService.Leave(); }

    void Serve() { ASSERT_TRUE(FService.Serve(FServiceBus)); }

    // The service ends, as when its process exits: its connection closes.
    void EndService() {
        FService.Leave();
        QDBusConnection::disconnectFromBus(QStringLiteral("sensor-proxy"));
    }

    // Four rounds: the longest chain is the owner, the properties, the claim and the reading after it.
    bool Settle(const QList<QDBusConnection>& parties) {
        return PrivateBusTest::Settle(FBus, parties, FakeSensorProxy::ObjectPath, 4);
    }
    bool Settle() { return Settle({FServiceBus}); }

    FakeSensorProxy FService;
    QDBusConnection FServiceBus{QString()};
    QDBusConnection FBus{QString()};
};

// A sensor in a steady light: one reading, right after the claim, and nothing more.
TEST_F(LightSensorTest, ASteadySensorIsReadOnceAfterTheClaim) {
    FService.SetLevel(120);
    Serve();
    TLightSensor sensor(FBus);
    QSignalSpy levels(&sensor, &TLightSensor::Level);
    QSignalSpy availability(&sensor, &TLightSensor::AvailabilityChanged);
    sensor.Claim();
    ASSERT_TRUE(QTest::qWaitFor([&] { return levels.count() == 1; }, WaitMs));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Readings(levels), (std::vector<TReading>{{120, false}}));
    EXPECT_EQ(Flags(availability), std::vector<bool>{true});
    EXPECT_TRUE(sensor.Available());
    EXPECT_EQ(FService.Claims(), 1);
    EXPECT_TRUE(FService.Claimed());
}

// Each change of the light is told; a reading that is no light level is passed over, and one the
// service tells only as invalidated is read.
TEST_F(LightSensorTest, ASteppingSensorTellsEachReading) {
    FService.SetLevel(100);
    Serve();
    TLightSensor sensor(FBus);
    QSignalSpy levels(&sensor, &TLightSensor::Level);
    sensor.Claim();
    ASSERT_TRUE(QTest::qWaitFor([&] { return levels.count() == 1; }, WaitMs));
    FService.SetLevel(80);
    FService.SetLevel(NaN);
    FService.SetLevel(-1);
    FService.SetLevel(Infinity);
    FService.Tell({{QStringLiteral("LightLevel"), 5}});
    FService.Tell({{QStringLiteral("LightLevel"), QStringLiteral("7")}});
    FService.InvalidateLevel(60);
    // The level is read again only then; the next step waits for that reading.
    ASSERT_TRUE(QTest::qWaitFor([&] { return levels.count() == 3; }, WaitMs));
    FService.SetLevel(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return levels.count() == 4; }, WaitMs));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Readings(levels), (std::vector<TReading>{{100, false}, {80, false}, {60, false}, {0, false}}));
}

// Any unit but lux is the maker's own scale; a reading that comes with a new unit is in that unit.
TEST_F(LightSensorTest, VendorUnitsAreToldAsSuch) {
    FService.SetUnit(QStringLiteral("vendor"));
    FService.SetLevel(40);
    Serve();
    TLightSensor sensor(FBus);
    QSignalSpy levels(&sensor, &TLightSensor::Level);
    sensor.Claim();
    ASSERT_TRUE(QTest::qWaitFor([&] { return levels.count() == 1; }, WaitMs));
    FService.SetUnit(QStringLiteral("lux"));
    FService.SetLevel(300);
    FService.Tell({{QStringLiteral("LightLevel"), 12.0}, {QStringLiteral("LightLevelUnit"), QStringLiteral("vendor")}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return levels.count() == 3; }, WaitMs));
    EXPECT_EQ(Readings(levels), (std::vector<TReading>{{40, true}, {300, false}, {12, true}}));
}

// The service ends (its claims with it) and starts anew under another unique name: the sensor is
// claimed again, since readings are still wanted.
TEST_F(LightSensorTest, AServiceThatComesBackIsClaimedAgain) {
    FService.SetLevel(200);
    Serve();
    TLightSensor sensor(FBus);
    QSignalSpy levels(&sensor, &TLightSensor::Level);
    QSignalSpy availability(&sensor, &TLightSensor::AvailabilityChanged);
    sensor.Claim();
    ASSERT_TRUE(QTest::qWaitFor([&] { return levels.count() == 1; }, WaitMs));

    EndService();
    ASSERT_TRUE(QTest::qWaitFor([&] { return availability.count() == 2; }, WaitMs));
    EXPECT_FALSE(sensor.Available());

    FService.SetLevel(55);
    FServiceBus = Connect(QStringLiteral("sensor-proxy-again"));
    Serve();
    ASSERT_TRUE(QTest::qWaitFor([&] { return levels.count() == 2; }, WaitMs));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Readings(levels), (std::vector<TReading>{{200, false}, {55, false}}));
    EXPECT_EQ(Flags(availability), (std::vector<bool>{true, false, true}));
    EXPECT_EQ(FService.Claims(), 2);
    EXPECT_TRUE(FService.Claimed());
}

// A refused claim is said once and makes the sensor unavailable; it is not asked again for the same
// sensor, but a sensor plugged in anew is another.
TEST_F(LightSensorTest, ARefusedClaimCountsAsUnavailableUntilTheSensorChanges) {
    LogCapture log("daylume.light");
    FService.RefuseClaim = true;
    FService.SetLevel(70);
    Serve();
    TLightSensor sensor(FBus);
    QSignalSpy levels(&sensor, &TLightSensor::Level);
    QSignalSpy availability(&sensor, &TLightSensor::AvailabilityChanged);
    sensor.Claim();
    ASSERT_TRUE(QTest::qWaitFor([&] { return FService.Claims() == 1; }, WaitMs));
    ASSERT_TRUE(Settle());
    sensor.Release();
    sensor.Claim();
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(sensor.Available());
    EXPECT_EQ(Flags(availability), (std::vector<bool>{true, false}));
    EXPECT_EQ(levels.count(), 0);
    EXPECT_EQ(FService.Claims(), 1);
    EXPECT_EQ(log.Count(QStringLiteral("refused")), 1) << log.All().toStdString();

    FService.RefuseClaim = false;
    FService.SetHasAmbientLight(false);
    FService.SetHasAmbientLight(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return levels.count() == 1; }, WaitMs));
    EXPECT_TRUE(sensor.Available());
    EXPECT_EQ(Readings(levels), (std::vector<TReading>{{70, false}}));
}

// A service without a light sensor is not asked for a claim; a sensor plugged in is claimed, and one
// pulled out is let go of and tells no more.
TEST_F(LightSensorTest, ASensorIsFollowedAsItComesAndGoes) {
    FService.SetHasAmbientLight(false);
    FService.SetLevel(30);
    Serve();
    TLightSensor sensor(FBus);
    QSignalSpy levels(&sensor, &TLightSensor::Level);
    QSignalSpy availability(&sensor, &TLightSensor::AvailabilityChanged);
    sensor.Claim();
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(sensor.Available());
    EXPECT_EQ(availability.count(), 0);
    EXPECT_EQ(FService.Claims(), 0);

    FService.SetHasAmbientLight(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return levels.count() == 1; }, WaitMs));
    EXPECT_TRUE(sensor.Available());

    FService.SetHasAmbientLight(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return availability.count() == 2; }, WaitMs));
    FService.SetLevel(5);
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(sensor.Available());
    EXPECT_EQ(Flags(availability), (std::vector<bool>{true, false}));
    EXPECT_EQ(Readings(levels), (std::vector<TReading>{{30, false}}));
    EXPECT_FALSE(FService.Claimed());
}

// Without the service nothing is available, and that is said; a service that starts later is found
// and claimed.
TEST_F(LightSensorTest, AServiceThatStartsLaterIsFound) {
    LogCapture log("daylume.light");
    FService.SetLevel(15);
    TLightSensor sensor(FBus);
    QSignalSpy levels(&sensor, &TLightSensor::Level);
    QSignalSpy availability(&sensor, &TLightSensor::AvailabilityChanged);
    sensor.Claim();
    ASSERT_TRUE(Settle({}));
    EXPECT_FALSE(sensor.Available());
    EXPECT_EQ(availability.count(), 0);
    EXPECT_EQ(log.Count(QStringLiteral("no sensor service")), 1) << log.All().toStdString();

    Serve();
    ASSERT_TRUE(QTest::qWaitFor([&] { return levels.count() == 1; }, WaitMs));
    EXPECT_TRUE(sensor.Available());
    EXPECT_EQ(Readings(levels), (std::vector<TReading>{{15, false}}));
}

TEST_F(LightSensorTest, WithoutABusNothingIsAvailable) {
    TLightSensor sensor(QDBusConnection(QStringLiteral("light-sensor-test-no-bus")));
    QSignalSpy availability(&sensor, &TLightSensor::AvailabilityChanged);
    sensor.Claim();
    QCoreApplication::processEvents();
    sensor.Release();
    EXPECT_FALSE(sensor.Available());
    EXPECT_EQ(availability.count(), 0);
}

// Another program on the bus tells light levels and an unplugged sensor at the service's object, to
// everyone and to the program alone: none of it counts.
TEST_F(LightSensorTest, PropertiesChangedFromAnotherConnectionIsIgnored) {
    FService.SetLevel(90);
    Serve();
    QDBusConnection forgerBus = Connect(QStringLiteral("forger"));
    FakeSensorProxy forger;
    ASSERT_TRUE(forger.Serve(forgerBus, false));
    TLightSensor sensor(FBus);
    QSignalSpy levels(&sensor, &TLightSensor::Level);
    sensor.Claim();
    ASSERT_TRUE(QTest::qWaitFor([&] { return levels.count() == 1; }, WaitMs));

    forger.SetLevel(999);
    forger.SetLevel(999, FBus.baseService());
    forger.SetHasAmbientLight(false);
    ASSERT_TRUE(Settle({forgerBus, FServiceBus}));
    EXPECT_TRUE(sensor.Available());
    FService.SetLevel(91);
    ASSERT_TRUE(QTest::qWaitFor([&] { return levels.count() == 2; }, WaitMs));
    EXPECT_EQ(Readings(levels), (std::vector<TReading>{{90, false}, {91, false}}));
    forger.Leave();
}

// Released, no level is told, though the service goes on telling them; claimed again, the reading
// of that moment comes first. Each is asked of the service once, however often it is called.
TEST_F(LightSensorTest, ReleaseStopsTheLevels) {
    FService.SetLevel(50);
    Serve();
    TLightSensor sensor(FBus);
    QSignalSpy levels(&sensor, &TLightSensor::Level);
    sensor.Claim();
    ASSERT_TRUE(QTest::qWaitFor([&] { return levels.count() == 1; }, WaitMs));
    sensor.Release();
    sensor.Release();
    FService.SetLevel(10);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(levels.count(), 1);
    EXPECT_EQ(FService.Releases(), 1);
    EXPECT_FALSE(FService.Claimed());

    sensor.Claim();
    sensor.Claim();
    ASSERT_TRUE(QTest::qWaitFor([&] { return levels.count() == 2; }, WaitMs));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Readings(levels), (std::vector<TReading>{{50, false}, {10, false}}));
    EXPECT_EQ(FService.Claims(), 2);
}

// A release right behind the claim, before its answer: the claim granted meanwhile is let go of
// and tells nothing.
TEST_F(LightSensorTest, AReleaseWhileTheClaimIsOnItsWayHoldsNothing) {
    Serve();
    TLightSensor sensor(FBus);
    QSignalSpy levels(&sensor, &TLightSensor::Level);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sensor.Available(); }, WaitMs));
    sensor.Claim();
    sensor.Release();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(levels.count(), 0);
    EXPECT_EQ(FService.Claims(), 1);
    EXPECT_EQ(FService.Releases(), 1);
    EXPECT_FALSE(FService.Claimed());
}

TEST_F(LightSensorTest, ASensorDestroyedReleasesItsClaim) {
    Serve();
    auto sensor = std::make_unique<TLightSensor>(FBus);
    QSignalSpy levels(sensor.get(), &TLightSensor::Level);
    sensor->Claim();
    ASSERT_TRUE(QTest::qWaitFor([&] { return levels.count() == 1; }, WaitMs));
    sensor.reset();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(FService.Releases(), 1);
    EXPECT_FALSE(FService.Claimed());
}

}  // namespace
