#include "app/room_light.h"

#include "fakes/fake_logind.h"
#include "fakes/fake_sensor_proxy.h"
#include "fakes/private_bus_test.h"
#include "platform/light_sensor.h"
#include "platform/session_activity.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int WaitMs = 5000;

// Quick to follow, so that a test need not wait seconds for each change.
TAmbientTuning Quick() {
    TAmbientTuning tuning;
    tuning.WindowMs = 100;
    tuning.BrightenMs = 100;
    tuning.DarkenMs = 100;
    tuning.MinGapMs = 150;
    tuning.FirstSettleMs = 50;
    return tuning;
}

// The room's light with a stand-in sensor service and logind on a bus of the test's own.
class RoomLightTest : public PrivateBusTest {
protected:
    void SetUpOnBus() override {
        FServiceBus = Connect(QStringLiteral("services"));
        FBus = Connect(QStringLiteral("daylume"));
        ASSERT_TRUE(FBus.isConnected());
        ASSERT_TRUE(sensor.Serve(FServiceBus));
        logind.AddSession(QStringLiteral("c1"), true, {static_cast<uint>(QCoreApplication::applicationPid())});
        ASSERT_TRUE(logind.Serve(FServiceBus));
        state.BrightnessMin = 15;
        state.BrightnessMax = 85;
    }
    void TearDownOnBus() override { light.reset(); }

    void Begin() {
        light = std::make_unique<TRoomLight>(
            state, [this] { return std::make_unique<TLightSensor>(FBus); },
            [this] { return std::make_unique<TSessionActivity>(FBus); }, nullptr, Quick());
        moved = std::make_unique<QSignalSpy>(light.get(), &TRoomLight::Moved);
        light->Begin();
    }

    bool WaitForClaimed(bool claimed) {
        return QTest::qWaitFor([this, claimed] { return sensor.Claimed() == claimed; }, WaitMs);
    }
    bool WaitForShift(int shift) {
        return QTest::qWaitFor([this, shift] { return state.AmbientShift == shift; }, WaitMs);
    }

    TAppState state;
    FakeSensorProxy sensor;
    FakeLogind logind;
    std::unique_ptr<TRoomLight> light;
    std::unique_ptr<QSignalSpy> moved;

private:
    QDBusConnection FServiceBus{QString()};
    QDBusConnection FBus{QString()};
};

// A room ten times brighter than the light of no shift moves the panel up by the gain, and one a
// hundred times darker down by twice that; each move is told once.
TEST_F(RoomLightTest, TheRoomsLightMovesTheShift) {
    sensor.SetLevel(200);
    Begin();
    ASSERT_TRUE(WaitForClaimed(true));
    // The reading after the claim, and the first settling a moment after it.
    ASSERT_TRUE(QTest::qWaitFor([this] { return sensor.Reads() >= 2; }, WaitMs));
    QTest::qWait(300);
    EXPECT_EQ(state.AmbientShift, 0);
    EXPECT_EQ(moved->size(), 0);
    sensor.SetLevel(2000);
    ASSERT_TRUE(WaitForShift(15)) << state.AmbientShift;
    EXPECT_EQ(moved->size(), 1);
    sensor.SetLevel(2);
    ASSERT_TRUE(WaitForShift(-30)) << state.AmbientShift;
    EXPECT_EQ(moved->size(), 2);
}

// The sensor rests while the session is not the user's or the screen saver runs; the shift waits
// meanwhile, and a sensor that goes takes its shift with it.
TEST_F(RoomLightTest, TheSensorIsClaimedOnlyWhileSomeoneLooks) {
    sensor.SetLevel(2000);
    Begin();
    ASSERT_TRUE(WaitForShift(15)) << state.AmbientShift;
    logind.SetActive(QStringLiteral("c1"), false);
    ASSERT_TRUE(WaitForClaimed(false));
    logind.SetActive(QStringLiteral("c1"), true);
    ASSERT_TRUE(WaitForClaimed(true));
    light->ScreenSaverChanged(true);
    ASSERT_TRUE(WaitForClaimed(false));
    EXPECT_EQ(state.AmbientShift, 15);
    light->ScreenSaverChanged(false);
    ASSERT_TRUE(WaitForClaimed(true));
    const qsizetype movesBefore = moved->size();
    sensor.Leave();
    ASSERT_TRUE(WaitForShift(0));
    EXPECT_EQ(moved->size(), movesBefore + 1);
}

// A brightness set by hand is the user's choice for this light: the shift goes into the user's
// difference, and only a change of the light from there moves it again.
TEST_F(RoomLightTest, TheUsersHandReanchorsTheLight) {
    sensor.SetLevel(2000);
    Begin();
    ASSERT_TRUE(WaitForShift(15)) << state.AmbientShift;
    state.ManualOffset = -5;
    light->HandMoved();
    EXPECT_EQ(state.AmbientShift, 0);
    EXPECT_EQ(state.ManualOffset, 10);
    QTest::qWait(300);
    EXPECT_EQ(state.AmbientShift, 0);
    sensor.SetLevel(20000);
    ASSERT_TRUE(WaitForShift(15)) << state.AmbientShift;
}

// Switched off in the settings, the sensor is never claimed.
TEST_F(RoomLightTest, SwitchedOffTheSensorIsNotClaimed) {
    state.AmbientLight = false;
    sensor.SetLevel(2000);
    Begin();
    QTest::qWait(200);
    EXPECT_EQ(sensor.Claims(), 0);
    EXPECT_EQ(state.AmbientShift, 0);
}

}  // namespace
