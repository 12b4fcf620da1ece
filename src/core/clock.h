#pragma once

#include <QDateTime>

// Where the logic gets the time from, so that a test can run a day, a midnight and a
// daylight-saving change in milliseconds.
class Clock {
public:
    virtual ~Clock() = default;

    // The current local wall-clock date and time.
    virtual QDateTime Now() const = 0;
};

// The machine's clock in the user's time zone.
class TSystemClock final : public Clock {
public:
    QDateTime Now() const override { return QDateTime::currentDateTime(); }
};
