#include "core/date_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(DateTime, EpochAndKnownDates) {
    EXPECT_EQ(EncodeDate(QDate(1899, 12, 30)), 0.0);
    EXPECT_EQ(EncodeDate(QDate(1900, 1, 1)), 2.0);
    EXPECT_EQ(EncodeDate(QDate(2013, 7, 25)), 41480.0);
    EXPECT_EQ(ToQDate(41480.75), QDate(2013, 7, 25));
    EXPECT_EQ(ToQTime(41480.75), QTime(18, 0));
}

TEST(DateTime, NegativeValuesCountTheTimeOfDayForwards) {
    // -1.25 is 29 December 1899 at 06:00, so adding six hours reaches -1.5 (12:00).
    EXPECT_EQ(ToQDate(-1.25), QDate(1899, 12, 29));
    EXPECT_EQ(ToQTime(-1.25), QTime(6, 0));
    EXPECT_DOUBLE_EQ(IncMilliSecond(-1.25, 6 * 3600000), -1.5);
    EXPECT_DOUBLE_EQ(IncMilliSecond(-1.75, 6 * 3600000), 0.0);  // 18:00 + 6 h is the epoch's midnight
}

TEST(DateTime, MillisecondStepsStayExact) {
    // A thousand one-minute steps from 06:12 land exactly on a whole minute.
    TDateTime t = EncodeDate(QDate(2026, 6, 21)) + EncodeTime(6, 12, 0, 0);
    for (int i = 0; i < 1000; ++i) {
        t = IncMilliSecond(t, MSecsPerMinute);
    }
    EXPECT_EQ(TimeOfDayMSecs(t) % MSecsPerMinute, 0);
    EXPECT_EQ(ToQDate(t), QDate(2026, 6, 21));
    EXPECT_EQ(ToQTime(t), QTime(22, 52));
}

TEST(DateTime, TruncateToMinuteKeepsDateHourAndMinute) {
    const TDateTime t = EncodeDate(QDate(2026, 1, 2)) + EncodeTime(5, 43, 37, 250);
    EXPECT_DOUBLE_EQ(TruncateToMinute(t), EncodeDate(QDate(2026, 1, 2)) + EncodeTime(5, 43, 0, 0));
    EXPECT_DOUBLE_EQ(TruncateToMinute(EncodeTime(23, 59, 59, 999)), EncodeTime(23, 59, 0, 0));
}

TEST(DateTime, ValuesBeyondAnyDateStayDefined) {
    const double values[] = {std::nan(""), INFINITY, -INFINITY, 1e300, -1e300};
    for (const double v : values) {
        EXPECT_GE(TimeOfDayMSecs(v), 0) << v;
        EXPECT_LT(TimeOfDayMSecs(v), MSecsPerDay) << v;
        (void)DateTimeToMSecs(v);
        (void)TruncateToMinute(v);
    }
}

// The extremes of the millisecond count, which callers clamp today, stay defined (the sanitizer
// build checks the arithmetic) and land on the limits.
TEST(DateTime, TheExtremeMillisecondCountsAreClamped) {
    constexpr std::int64_t Limit = std::int64_t{1} << 62;
    EXPECT_EQ(MSecsToDateTime(std::numeric_limits<std::int64_t>::min()), MSecsToDateTime(-Limit));
    EXPECT_EQ(MSecsToDateTime(std::numeric_limits<std::int64_t>::max()), MSecsToDateTime(Limit));
    EXPECT_TRUE(std::isfinite(MSecsToDateTime(-Limit)));
}
