#include "date_time.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// A value splits into a signed whole-day part and an unsigned time of day: -1.25 is 29 December
// 1899, 06:00, not 18:00. The millisecond count since the epoch is linear in real time.

namespace {

const QDate Epoch(1899, 12, 30);

struct TParts {
    std::int64_t days;  // truncated towards zero, as the format's own date part
    std::int64_t time;  // milliseconds since that day's midnight
};

TParts Split(TDateTime value) {
    // Far beyond any real date (about 53 million years) the value is held at a bound, and a value
    // that is no number at all counts as the epoch, so that no conversion overflows.
    constexpr double Limit = static_cast<double>(std::int64_t{1} << 62);
    double ms = value * static_cast<double>(MSecsPerDay);
    if (std::isnan(ms)) {
        ms = 0.0;
    }
    const std::int64_t total = std::llround(std::clamp(ms, -Limit, Limit));
    return {total / MSecsPerDay, std::llabs(total) % MSecsPerDay};
}

TDateTime Join(std::int64_t days, std::int64_t time) {
    const double fraction = static_cast<double>(time) / static_cast<double>(MSecsPerDay);
    return days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
}

}  // namespace

std::int64_t DateTimeToMSecs(TDateTime value) {
    const TParts parts = Split(value);
    return parts.days * MSecsPerDay + parts.time;
}

TDateTime MSecsToDateTime(std::int64_t msecs) {
    // Flooring the day of the most negative values would overflow; no date-time is that far out.
    constexpr std::int64_t Limit = std::int64_t{1} << 62;
    msecs = std::clamp(msecs, -Limit, Limit);
    std::int64_t days = msecs / MSecsPerDay;
    if (msecs % MSecsPerDay < 0) {
        --days;  // floor, so that the time of day stays non-negative
    }
    return Join(days, msecs - days * MSecsPerDay);
}

TDateTime IncMilliSecond(TDateTime value, std::int64_t msecs) {
    // A hand-edited interval can be absurd; the sum stays far from the 64-bit limits instead of
    // wrapping, so that later sums with a date still fit.
    constexpr std::int64_t Limit = std::int64_t{1} << 62;
    std::int64_t sum = 0;
    if (__builtin_add_overflow(DateTimeToMSecs(value), msecs, &sum) || sum > Limit || sum < -Limit) {
        sum = msecs < 0 ? -Limit : Limit;
    }
    return MSecsToDateTime(sum);
}

TDateTime TruncateToMinute(TDateTime value) {
    const TParts parts = Split(value);
    return Join(parts.days, parts.time - parts.time % MSecsPerMinute);
}

std::int64_t TimeOfDayMSecs(TDateTime value) {
    return Split(value).time;
}

std::int64_t DayNumber(TDateTime value) {
    return Split(value).days;
}

TDate EncodeDate(const QDate& date) {
    return static_cast<double>(Epoch.daysTo(date));
}

TTime EncodeTime(int hour, int minute, int second, int msec) {
    const std::int64_t ms = ((static_cast<std::int64_t>(hour) * 60 + minute) * 60 + second) * 1000 + msec;
    return static_cast<double>(ms) / static_cast<double>(MSecsPerDay);
}

TDateTime FromQDateTime(const QDateTime& value) {
    const QTime time = value.time();
    return EncodeDate(value.date()) + EncodeTime(time.hour(), time.minute(), time.second(), time.msec());
}

QDate ToQDate(TDateTime value) {
    return Epoch.addDays(DayNumber(value));
}

QTime ToQTime(TDateTime value) {
    return QTime::fromMSecsSinceStartOfDay(static_cast<int>(TimeOfDayMSecs(value)));
}
