#include "platform/sleep_watcher.h"

#include "core/minute_timer.h"

#include "fakes/fake_clock.h"
#include "fakes/private_bus_test.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// A bus of the test's own, standing in for the system bus; a second connection plays logind.
class SleepWatcherTest : public PrivateBusTest {
protected:
    void SendPrepareForSleep(QDBusConnection& logind, bool sleeping) {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                         QStringLiteral("org.freedesktop.login1.Manager"),
                                                         QStringLiteral("PrepareForSleep"));
        signal << sleeping;
        ASSERT_TRUE(logind.send(signal));
    }
};

// Going to sleep and the wake are told once each; at the wake the timer aims at the next minute without a tick of its
// own, which would run the cycle a second time after the wake's catch-up.
TEST_F(SleepWatcherTest, AWakeIsToldOnceAndTheTimerAimsAtTheNextMinute) {
    QDBusConnection logind = Connect(QStringLiteral("logind"));
    ASSERT_TRUE(logind.registerService(QStringLiteral("org.freedesktop.login1")));
    QDBusConnection bus = Connect(QStringLiteral("watcher"));
    ASSERT_TRUE(bus.isConnected());

    FakeClock clock(QDateTime(QDate(2026, 12, 15), QTime(10, 0, 30), QTimeZone::utc()));
    TMinuteTimer timer(clock);
    TSleepWatcher watcher(bus, timer);
    QSignalSpy ticks(&timer, &TMinuteTimer::Tick);
    QSignalSpy woke(&watcher, &TSleepWatcher::Woke);
    QSignalSpy sleeping(&watcher, &TSleepWatcher::Sleeping);
    timer.SetEnabled(true);

    SendPrepareForSleep(logind, true);
    ASSERT_TRUE(sleeping.wait(5000));
    EXPECT_EQ(woke.count(), 0);
    clock.Set(QDateTime(QDate(2026, 12, 15), QTime(11, 20, 5), QTimeZone::utc()));
    SendPrepareForSleep(logind, false);
    ASSERT_TRUE(woke.wait(5000));
    EXPECT_EQ(ticks.count(), 0);
    EXPECT_EQ(woke.count(), 1);
    EXPECT_EQ(sleeping.count(), 1);
    EXPECT_EQ(timer.ArmedDelay(), 56000);
}

}  // namespace
