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
    Arm(FClock.Now().toMSecsSinceEpoch());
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
    Arm(now);
}

void TMinuteTimer::OnTimeout() {
    if (!FEnabled) {
        return;
    }
    const std::int64_t now = FClock.Now().toMSecsSinceEpoch();
    const std::int64_t minute = MinuteOf(now);
    if (minute != FLastTickMinute) {
        FLastTickMinute = minute;
        Arm(now);
        Q_EMIT Tick();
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
