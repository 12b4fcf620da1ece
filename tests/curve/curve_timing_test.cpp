/*
 * Checks how slot start times are laid out from a sunrise, an interval in minutes and a number of
 * slots, and how script text becomes a one-byte curve value. Times are fractions of a day, so 1.0
 * is the following midnight.
 */
#include "curve/curve_timing.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

std::vector<QTime> AsTimes(const std::vector<TTime>& times) {
    std::vector<QTime> result;
    for (const TTime t : times) {
        result.push_back(ToQTime(t));
    }
    return result;
}

}  // namespace

TEST(CurveTiming, SlotsStartOneIntervalAfterTheSunriseMinute) {
    TAppState state;
    state.CheckInterval = 15;
    state.CurveValues = {20, 40, 60, 40};
    UpdateCurveBySunTime(state, EncodeTime(6, 12, 59, 0));
    EXPECT_EQ(AsTimes(state.CurveTimes), (std::vector<QTime>{QTime(6, 27), QTime(6, 42), QTime(6, 57), QTime(7, 12)}));
    // Tests the stored values directly: the 59 seconds of the sunrise must not be carried into a
    // slot.
    for (const TTime t : state.CurveTimes) {
        EXPECT_EQ(DateTimeToMSecs(t) % MSecsPerMinute, 0);
    }
}

TEST(CurveTiming, LengthFollowsTheCurveValues) {
    TAppState state;
    // Thirty stale times against twenty values: the old layout has to be replaced, not extended.
    state.CurveTimes = std::vector<TTime>(30, 0.5);
    state.CurveValues.assign(20, 50);
    UpdateCurveBySunTime(state, EncodeTime(7, 0, 0, 0));
    EXPECT_EQ(state.CurveTimes.size(), 20u);

    state.CurveValues.clear();
    UpdateCurveBySunTime(state, EncodeTime(7, 0, 0, 0));
    EXPECT_TRUE(state.CurveTimes.empty());
}

TEST(CurveTiming, SlotsPastMidnightAreNotWrapped) {
    // Sunrise 23:30 with 15-minute slots: 23:45, then 00:00 and 00:15 of the next day.
    const auto times = CurveSlotTimes(EncodeTime(23, 30, 0, 0), 3, 15);
    ASSERT_EQ(times.size(), 3u);
    EXPECT_DOUBLE_EQ(times[1], 1.0);
    EXPECT_DOUBLE_EQ(times[2], 1.0 + 15.0 / 1440.0);
    EXPECT_NEAR(times[2], 1.0104166, 1e-7);
}

TEST(CurveTiming, IntervalZeroPutsEverySlotOnTheSunriseMinute) {
    const auto times = CurveSlotTimes(EncodeTime(6, 12, 30, 500), 3, 0);
    EXPECT_EQ(AsTimes(times), (std::vector<QTime>{QTime(6, 12), QTime(6, 12), QTime(6, 12)}));
}

TEST(CurveTiming, AbsurdIntervalsStayOrderedAndFinite) {
    // Only a hand-edited settings file gives such an interval; the layout must not wrap around.
    const auto times = CurveSlotTimes(EncodeTime(6, 0, 0, 0), 100000, 2147483647);
    for (std::size_t i = 1; i < times.size(); ++i) {
        ASSERT_GE(times[i], times[i - 1]) << i;
    }
    EXPECT_TRUE(std::isfinite(times.back()));
    // Spelled as a subtraction because 2147483648 does not fit an int, so negating it would not
    // give an int literal.
    const auto backwards = CurveSlotTimes(EncodeTime(6, 0, 0, 0), 100000, -2147483647 - 1);
    EXPECT_LT(backwards.back(), backwards.front());
}

// Text that is not read as a 32-bit whole number yields 25, as for "30.5" or 2147483648. Others
// keep their low eight bits: 300 - 256 = 44, and -1 becomes 255. A leading blank is accepted, a
// trailing one is not.
TEST(CurveValues, TextFormsOfScriptValues) {
    struct Case {
        const char* text;
        int expected;
    };
    const Case cases[] = {
        {"10", 10},         {"20", 20},  {"30.5", 25}, {"abc", 25},  {"300", 44},
        {"-1", 255},        {"0", 0},    {"", 25},     {"None", 25}, {"2147483647", 255},
        {"2147483648", 25}, {" 50", 50}, {"50 ", 25},  {"True", 25}, {"0x10", 16},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CurveValueFromText(QString::fromUtf8(c.text)), c.expected) << c.text;
    }
}
