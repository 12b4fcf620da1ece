#pragma once

#include "core/clock.h"

#include <QTimeZone>

// A clock that stands still until the test moves it. It keeps its time in a time zone of its own,
// so that a test can cross a daylight-saving change without touching the machine's zone.
class FakeClock final : public Clock {
public:
    explicit FakeClock(QDateTime now) : FNow(std::move(now)) {}

    QDateTime Now() const override { return FNow; }

    void Set(const QDateTime& now) { FNow = now; }
    void Advance(qint64 msecs) { FNow = FNow.addMSecs(msecs); }

private:
    QDateTime FNow;
};
