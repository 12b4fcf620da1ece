#pragma once

#include "core/clock.h"

#include <QLoggingCategory>
#include <QObject>
#include <QTimer>

#include <cstdint>

// The minute timer and what keeps it on time across sleep.
Q_DECLARE_LOGGING_CATEGORY(lcTimer)

// The adjustment cycle's timer: one tick in every minute, about a second after the minute begins.
//
// A free-running 60-second timer drifts, and a tick that slips across a minute boundary skips that
// minute, and with it a curve slot, or serves one minute twice. This timer instead aims each tick
// at the next minute from the clock, and never ticks twice in the same minute. While the machine
// sleeps the timer's own clock stands still, so Resume() is called after a wake to aim it anew.
class TMinuteTimer : public QObject {
    Q_OBJECT

public:
    // How far past the start of a minute the tick comes, so that a tick that fires a little early
    // still lands in the minute it was meant for.
    static constexpr std::int64_t TickOffsetMSecs = 1000;

    explicit TMinuteTimer(const Clock& clock, QObject* parent = nullptr);

    bool Enabled() const { return FEnabled; }
    // Enabling arms the timer for the next minute; it does not tick at once.
    void SetEnabled(bool enabled);

    // Milliseconds until the next tick is due, counted from a moment given in milliseconds since
    // the Unix epoch.
    static std::int64_t DelayToNextTick(std::int64_t nowMSecsSinceEpoch);

    // The delay the timer was last armed with, in milliseconds; -1 when it is not running.
    int ArmedDelay() const { return FTimer.isActive() ? FTimer.interval() : -1; }

public Q_SLOTS:
    // After the machine wakes: aims at the next minute. The minute of the wake counts as served,
    // since whoever is told of the wake applies what it asks for (the cycle's catch-up), so no
    // tick comes in it.
    void Resume();

Q_SIGNALS:
    void Tick();
    // In place of a minute's tick when minutes were skipped since the last one or the clock went
    // back (a time-zone change, a step of the clock, a sleep nobody announced, a stopped process):
    // whoever hears it applies what this minute asks for, not only a slot that begins in it.
    void Jumped();

private Q_SLOTS:
    void OnTimeout();

private:
    void Arm(std::int64_t nowMs);
    static std::int64_t MinuteOf(std::int64_t msecs);
    std::int64_t WallMinute() const;

    const Clock& FClock;
    QTimer FTimer;
    bool FEnabled = false;
    std::int64_t FLastTickMinute = -1;
    // The wall clock's minute (local time) of the last tick, or of the switch-on or the wake: a
    // later tick more than one minute on, or before it, finds the clock moved.
    std::int64_t FLastMinute = -1;
};
