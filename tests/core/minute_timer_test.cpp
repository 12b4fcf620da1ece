#include "core/minute_timer.h"

#include "fakes/fake_clock.h"

#include <QSignalSpy>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

QDateTime At(int hour, int minute, int second, int msec = 0) {
    return QDateTime(QDate(2026, 12, 15), QTime(hour, minute, second, msec), QTimeZone::utc());
}

void Fire(TMinuteTimer& timer) {
    // The slot is called by name, and at once because timer and caller share a thread. The tick
    // count can therefore be checked on the next line.
    QMetaObject::invokeMethod(&timer, "OnTimeout");
}

}  // namespace

TEST(MinuteTimer, AimsAtOneSecondIntoTheNextMinute) {
    struct Case {
        QDateTime now;
        int delay;
    };
    // The target is second 1 of the next minute: 10:00:59.999 has 1 ms left plus 1000 ms, so 1001.
    const Case cases[] = {
        {At(10, 0, 30), 31000}, {At(10, 0, 59, 999), 1001}, {At(10, 0, 0, 500), 60500},
        {At(10, 0, 1), 60000},  {At(23, 59, 30), 31000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TMinuteTimer::DelayToNextTick(c.now.toMSecsSinceEpoch()), c.delay) << c.now.toString().toStdString();
    }
}

TEST(MinuteTimer, OneTickPerMinuteWhenFiringEarlyOrLate) {
    FakeClock clock(At(10, 0, 30));
    TMinuteTimer timer(clock);
    QSignalSpy ticks(&timer, &TMinuteTimer::Tick);
    timer.SetEnabled(true);
    EXPECT_EQ(timer.ArmedDelay(), 31000);
    EXPECT_EQ(ticks.count(), 0);  // switching on does not tick

    clock.Set(At(10, 1, 1));
    Fire(timer);
    EXPECT_EQ(ticks.count(), 1);
    EXPECT_EQ(timer.ArmedDelay(), 60000);

    clock.Set(At(10, 1, 59, 800));  // early: still the minute that had its tick
    Fire(timer);
    EXPECT_EQ(ticks.count(), 1);
    EXPECT_EQ(timer.ArmedDelay(), 1200);

    clock.Set(At(10, 2, 0, 300));  // early by less than the offset, but in the new minute
    Fire(timer);
    EXPECT_EQ(ticks.count(), 2);

    clock.Set(At(10, 3, 40));  // late by 39 s: still this minute's one tick
    Fire(timer);
    EXPECT_EQ(ticks.count(), 3);
    EXPECT_EQ(timer.ArmedDelay(), 21000);
}

// Minutes skipped since the last tick, or the clock set back: that minute's signal is Jumped, once,
// and the minutes after it tick as usual.
TEST(MinuteTimer, AJumpOfTheClockIsToldInPlaceOfTheTick) {
    struct Case {
        const char* name;
        QDateTime to;
    };
    for (const Case& c : {Case{"forward two hours", At(12, 1, 1)}, Case{"forward two minutes", At(10, 3, 1)},
                          Case{"back an hour", At(9, 1, 1)},
                          // The same moment, on the wall clock of a zone two hours east.
                          Case{"another time zone", At(10, 2, 1).toOffsetFromUtc(7200)}}) {
        SCOPED_TRACE(c.name);
        FakeClock clock(At(10, 0, 30));
        TMinuteTimer timer(clock);
        QSignalSpy ticks(&timer, &TMinuteTimer::Tick);
        QSignalSpy jumps(&timer, &TMinuteTimer::Jumped);
        timer.SetEnabled(true);
        clock.Set(At(10, 1, 1));
        Fire(timer);
        clock.Set(c.to);
        Fire(timer);
        Fire(timer);  // the same minute again: nothing
        clock.Set(c.to.addSecs(60));
        Fire(timer);
        EXPECT_EQ(ticks.count(), 2);
        EXPECT_EQ(jumps.count(), 1);
    }
}

TEST(MinuteTimer, SwitchedOnInTheFirstSecondTicksInThatMinute) {
    FakeClock clock(At(10, 0, 0, 400));
    TMinuteTimer timer(clock);
    timer.SetEnabled(true);
    // The aim is 10:00:01, still ahead in this minute, not the 60600 ms that lead to 10:01:01.
    EXPECT_EQ(timer.ArmedDelay(), 600);
}

// The wake's catch-up serves the minute of the wake: the timer only aims at the next one, and a
// tick that fires early in that minute (or a second wake report) adds none.
TEST(MinuteTimer, WakeFromSleepAimsAtTheNextMinuteWithoutATickInThisOne) {
    FakeClock clock(At(10, 0, 30));
    TMinuteTimer timer(clock);
    QSignalSpy ticks(&timer, &TMinuteTimer::Tick);
    timer.SetEnabled(true);

    clock.Set(At(12, 34, 20));
    timer.Resume();
    EXPECT_EQ(ticks.count(), 0);
    EXPECT_EQ(timer.ArmedDelay(), 41000);

    timer.Resume();  // a second wake report in the same minute
    Fire(timer);
    EXPECT_EQ(ticks.count(), 0);
    clock.Set(At(12, 35, 1));
    Fire(timer);
    EXPECT_EQ(ticks.count(), 1);
}

TEST(MinuteTimer, DisabledTimerNeverTicks) {
    FakeClock clock(At(10, 0, 30));
    TMinuteTimer timer(clock);
    QSignalSpy ticks(&timer, &TMinuteTimer::Tick);
    timer.SetEnabled(true);
    timer.SetEnabled(false);
    EXPECT_EQ(timer.ArmedDelay(), -1);
    clock.Set(At(10, 5, 1));
    Fire(timer);
    timer.Resume();
    EXPECT_EQ(ticks.count(), 0);
}
