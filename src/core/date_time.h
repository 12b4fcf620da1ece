#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cstdint>

// Date-time values are day counts since 30 December 1899 held in a double: the whole part is the
// date, the fraction the time of day. All arithmetic on them goes through whole milliseconds so
// that slot times stay exact whole minutes however many intervals are added.

using TDateTime = double;
using TDate = double;  // whole days only
using TTime = double;  // time of day only, usually in [0, 1); curve slots may run past 1.0

inline constexpr std::int64_t MSecsPerDay = 86400000;
inline constexpr std::int64_t MSecsPerMinute = 60000;

// Whole milliseconds since 30 December 1899 00:00, rounded to the nearest millisecond. A negative
// value keeps the convention of the format: the date counts backwards, the time of day forwards.
std::int64_t DateTimeToMSecs(TDateTime value);

// The inverse of DateTimeToMSecs; values beyond ±2^62 ms count as ±2^62.
TDateTime MSecsToDateTime(std::int64_t msecs);

// The value moved by a number of milliseconds, exact to the millisecond.
TDateTime IncMilliSecond(TDateTime value, std::int64_t msecs);

// Seconds and milliseconds set to zero; the date, hour and minute are kept.
TDateTime TruncateToMinute(TDateTime value);

// Milliseconds since midnight of the value's own day (0 .. MSecsPerDay - 1).
std::int64_t TimeOfDayMSecs(TDateTime value);

// Whole-day part (the calendar day) as a day count.
std::int64_t DayNumber(TDateTime value);

// The day count of a calendar date.
TDate EncodeDate(const QDate& date);

// Time of day from its fields; no range check.
TTime EncodeTime(int hour, int minute, int second, int msec);

// Local wall-clock date and time of a QDateTime as a date-time value.
TDateTime FromQDateTime(const QDateTime& value);

// The calendar date of a date-time value.
QDate ToQDate(TDateTime value);

// The time of day of a date-time value.
QTime ToQTime(TDateTime value);
