#include "minute_timer.h"

#include <QLoggingCategory>

#include <limits>

Q_LOGGING_CATEGORY(lcTimer, "daylume.timer")

TMinuteTimer::TMinuteTimer(const Clock& clock, QObject* parent) : QObject(parent), FClock(clock) {
    FTimer.setSingleShot(true);
    FTimer.setTimerType(Qt::PreciseTimer);
    connect(&FTimer, &QTimer::timeout, this, &TMinuteTimer::OnTimeout);
}

void TMinuteTimer::SetEnabled(bool enabled) {
    FEnabled = enabled;
    if (!enabled) {
        FTimer.stop();
        return;
    }
    // Nothing counts as served yet: switched on in the first second of a minute, the timer still
    // ticks in that minute; later in the minute it waits for the next one.
    FLastTickMinute = std::numeric_limits<std::int64_t>::min();
    FLastMinute = WallMinute();
    Arm(FClock.Now().toMSecsSinceEpoch());
}

std::int64_t TMinuteTimer::WallMinute() const {
    // The wall clock's own minute: a change of the time zone moves it as much as a step of the clock.
    const QDateTime now = FClock.Now();
    return MinuteOf(now.toMSecsSinceEpoch() + std::int64_t{now.offsetFromUtc()} * 1000);
}

std::int64_t TMinuteTimer::DelayToNextTick(std::int64_t nowMSecsSinceEpoch) {
    const std::int64_t nextMinute = (MinuteOf(nowMSecsSinceEpoch) + 1) * 60000;
    return nextMinute + TickOffsetMSecs - nowMSecsSinceEpoch;
}

void TMinuteTimer::Resume() {
    if (!FEnabled) {
        return;
    }
    qCInfo(lcTimer, "resumed after sleep");
    // The wake's catch-up applies what this minute asks for: a tick now would apply it again.
    const std::int64_t now = FClock.Now().toMSecsSinceEpoch();
    FLastTickMinute = MinuteOf(now);
    FLastMinute = WallMinute();
    Arm(now);
}

void TMinuteTimer::OnTimeout() {
    if (!FEnabled) {
        return;
    }
    const std::int64_t now = FClock.Now().toMSecsSinceEpoch();
    const std::int64_t minute = MinuteOf(now);
    if (minute != FLastTickMinute) {
        const std::int64_t wall = WallMinute();
        const std::int64_t moved = wall - FLastMinute;
        FLastTickMinute = minute;
        FLastMinute = wall;
        Arm(now);
        if (moved > 1 || moved < 0) {
            qCInfo(lcTimer, "the clock moved by %lld minute(s) since the last tick; catching up",
                   static_cast<long long>(moved));
            Q_EMIT Jumped();
        } else {
            Q_EMIT Tick();
        }
    } else {
        // Fired early: this minute had its tick, or the wake's catch-up served it.
        Arm(now);
    }
}

void TMinuteTimer::Arm(std::int64_t nowMs) {
    std::int64_t delay = DelayToNextTick(nowMs);
    // Within the first second of a minute whose tick is still due, the next tick is this minute's.
    if (MinuteOf(nowMs) != FLastTickMinute && nowMs % 60000 < TickOffsetMSecs) {
        delay = TickOffsetMSecs - nowMs % 60000;
    }
    FTimer.start(static_cast<int>(delay));
}

std::int64_t TMinuteTimer::MinuteOf(std::int64_t msecs) {
    return msecs >= 0 ? msecs / 60000 : (msecs - 59999) / 60000;
}
