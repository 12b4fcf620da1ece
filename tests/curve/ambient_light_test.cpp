#include "curve/ambient_light.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

struct TChange {
    std::int64_t T = 0;
    int Shift = 0;
    bool operator==(const TChange&) const = default;
};

void PrintTo(const TChange& c, std::ostream* os) {
    *os << c.T << "ms:" << c.Shift;
}

// The sensor client and the program's single-shot timer around the unit: readings go in as they
// come, and Settle is called at the moment the last step asked for unless a reading comes first.
// Every step must ask for a moment after its own, or the timer would spin.
class TCaller {
public:
    explicit TCaller(const TAmbientTuning& tuning = {}) : light(tuning) {}

    void Read(double value, std::int64_t t, bool vendor = false) {
        WaitUntil(t - 1);
        Note(light.Reading(value, vendor, t), t);
    }
    // value every everyMs from from up to (not including) to.
    void ReadEvery(double value, std::int64_t from, std::int64_t to, std::int64_t everyMs = 500) {
        for (std::int64_t t = from; t < to; t += everyMs) {
            Read(value, t);
        }
    }
    void WaitUntil(std::int64_t t) {
        while (due && *due <= t) {
            const std::int64_t at = *due;
            ++settles;
            Note(light.Settle(at), at);
        }
    }
    void Anchor(std::int64_t t) {
        WaitUntil(t - 1);
        Note(light.Anchor(t), t);
    }

    TAmbientLight light;
    std::vector<TChange> changes;
    std::optional<std::int64_t> due;
    int settles = 0;

private:
    void Note(const TAmbientStep& step, std::int64_t t) {
        if (step.Changed) {
            changes.push_back({t, light.Shift()});
        }
        if (step.NextMs) {
            EXPECT_GT(*step.NextMs, t);
        }
        due = step.NextMs;
    }
};

// The shift a steady light gives against the default reference of 200 lux.
int ShiftAt(double lux) {
    return static_cast<int>(std::lround(std::clamp(15.0 * std::log10(lux / 200.0), -30.0, 30.0)));
}

// A change in the other direction from the one before, within a minute of it; the first settling
// (from no shift to the room's) sets no direction.
int Reversals(const std::vector<TChange>& changes) {
    int reversals = 0;
    for (std::size_t i = 2; i < changes.size(); ++i) {
        const bool up = changes[i].Shift > changes[i - 1].Shift;
        const bool upBefore = changes[i - 1].Shift > changes[i - 2].Shift;
        reversals += up != upBefore && changes[i].T - changes[i - 1].T <= 60'000 ? 1 : 0;
    }
    return reversals;
}

}  // namespace

TEST(AmbientLight, SteadyLightSettlesOnceAndThenAsksForNothing) {
    // A reading every half second, and a sensor that reports only on change: one reading, then silence.
    for (const std::int64_t every : {500, 600'000}) {
        SCOPED_TRACE(every);
        TCaller c;
        c.ReadEvery(300.0, 0, 600'000, every);
        c.WaitUntil(600'000);
        EXPECT_EQ(c.changes, (std::vector<TChange>{{2000, ShiftAt(300.0)}}));
        EXPECT_EQ(c.due, std::nullopt);
        EXPECT_EQ(c.settles, every == 500 ? 0 : 1);
        EXPECT_TRUE(c.light.Settled());
    }
}

struct TStepCase {
    const char* name;
    double from;
    double to;
    bool onChange;                     // one reading at the step, then silence
    std::optional<std::int64_t> atMs;  // when the shift follows; nothing: it does not
    int shift;                         // what it is afterwards
};

void PrintTo(const TStepCase& c, std::ostream* os) {
    *os << c.name;
}

class AmbientLightStep : public testing::TestWithParam<TStepCase> {};

// The light steps at 30 s. The mean crosses the band (0.25 decades) an eighth of the window (2 s)
// into a two-decade step and must stay out for 3 s (brighter) or 5 s (darker).
TEST_P(AmbientLightStep, FollowsAfterItsHold) {
    const TStepCase& p = GetParam();
    // Also far along a steady clock, where the milliseconds are large numbers.
    for (const std::int64_t base : {std::int64_t{0}, std::int64_t{1'700'000'000'000}}) {
        SCOPED_TRACE(base);
        TCaller c;
        c.ReadEvery(p.from, base, base + 30'000);
        if (p.onChange) {
            c.Read(p.to, base + 30'000);
        } else {
            c.ReadEvery(p.to, base + 30'000, base + 120'000);
        }
        c.WaitUntil(base + 120'000);
        std::vector<TChange> later;
        for (const TChange& change : c.changes) {
            if (change.T >= base + 30'000) {
                later.push_back({change.T - base, change.Shift});
            }
        }
        if (p.atMs) {
            EXPECT_EQ(later, (std::vector<TChange>{{*p.atMs, p.shift}}));
        } else {
            EXPECT_EQ(later, std::vector<TChange>{});
        }
        EXPECT_EQ(c.light.Shift(), p.shift);
        EXPECT_EQ(c.due, std::nullopt);
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, AmbientLightStep,
                         testing::Values(TStepCase{"brighter", 50.0, 5000.0, false, 33'250, ShiftAt(5000.0)},
                                         TStepCase{"brighter_then_silent", 50.0, 5000.0, true, 33'250, ShiftAt(5000.0)},
                                         TStepCase{"darker", 5000.0, 50.0, false, 35'250, ShiftAt(50.0)},
                                         TStepCase{"darker_then_silent", 5000.0, 50.0, true, 35'250, ShiftAt(50.0)},
                                         // 0.18 decades: within the band.
                                         TStepCase{"within_the_band", 200.0, 300.0, false, std::nullopt, 0},
                                         // The shift stops at 30 points either way; no light is below 0.01 lux.
                                         TStepCase{"sunlight", 200.0, 100'000.0, true, 33'186, 30},
                                         TStepCase{"dark", 200.0, 0.0, true, 35'117, -30}),
                         [](const testing::TestParamInfo<TStepCase>& info) { return std::string(info.param.name); });

TEST(AmbientLight, GlitchesShorterThanTheHoldLessTheWindowMoveNothing) {
    // In a room of 300 lux, the light jumps for a while at 20 s.
    struct TRow {
        double lux;
        std::int64_t ms;
        bool moves;
    };
    for (const TRow& row :
         {TRow{100'000.0, 1000, false}, TRow{100'000.0, 3000, true}, TRow{0.0, 3000, false}, TRow{0.0, 6000, true}}) {
        SCOPED_TRACE(testing::Message() << row.lux << " lx for " << row.ms << " ms");
        TCaller c;
        c.ReadEvery(300.0, 0, 20'000);
        c.ReadEvery(row.lux, 20'000, 20'000 + row.ms);
        c.ReadEvery(300.0, 20'000 + row.ms, 60'000);
        c.WaitUntil(60'000);
        EXPECT_EQ(c.changes.size() > 1, row.moves);
        EXPECT_EQ(c.light.Shift(), ShiftAt(300.0));
    }
}

TEST(AmbientLight, SensorJumpingBackAndForthGivesOneShiftAtTheMiddle) {
    // 0.03 and 1000 lux by turns, twice a second for a minute; and the same a millisecond apart,
    // which the unit folds together without losing their mean.
    for (const std::int64_t every : {500, 1}) {
        SCOPED_TRACE(every);
        const std::int64_t end = every == 1 ? 10'000 : 60'000;
        TCaller c;
        for (std::int64_t t = 0; t < end; t += every) {
            c.Read((t / every) % 2 == 0 ? 0.03 : 1000.0, t);
        }
        c.WaitUntil(end);
        const int middle = static_cast<int>(std::lround(15.0 * ((std::log10(0.03) + 3.0) / 2.0 - std::log10(200.0))));
        EXPECT_EQ(c.changes, (std::vector<TChange>{{2000, middle}}));
    }
    // Each reading counts for as long as it held: 0.03 lux for 250 ms, then 1000 lux for 750 ms.
    TCaller c;
    for (std::int64_t t = 0; t < 60'000; t += 1000) {
        c.Read(0.03, t);
        c.Read(1000.0, t + 250);
    }
    c.WaitUntil(60'000);
    const double level = 0.25 * std::log10(0.03) + 0.75 * 3.0;
    EXPECT_EQ(c.changes,
              (std::vector<TChange>{{2000, static_cast<int>(std::lround(15.0 * (level - std::log10(200.0))))}}));
}

TEST(AmbientLight, SensorJumpingAtRandomDoesNotGoToAndFro) {
    // The same two values as a toss of a coin each, 400-600 ms apart, for half an hour.
    std::mt19937 random(7);
    TCaller c;
    for (std::int64_t t = 0; t < 1'800'000; t += 400 + static_cast<std::int64_t>(random() % 201)) {
        c.Read((random() & 1) != 0 ? 1000.0 : 0.03, t);
    }
    c.WaitUntil(1'800'000);
    EXPECT_LE(c.changes.size(), 6u);
    EXPECT_EQ(Reversals(c.changes), 0);
}

// A sensor that jumped about and then falls still, reporting only on change (one reading and then
// silence), is believed again once its jumps are a minute old: the band it widened narrows while no
// reading comes, and the light it shows now is followed.
TEST(AmbientLight, ASensorThatFallsStillAfterJumpingIsFollowedOnceItsJumpsAreOld) {
    TCaller c;
    c.ReadEvery(300.0, 0, 10'000);
    for (std::int64_t t = 10'000; t < 70'000; t += 500) {
        c.Read((t / 500) % 2 == 0 ? 0.03 : 1000.0, t);
    }
    const std::size_t before = c.changes.size();
    c.Read(5000.0, 70'000);
    c.WaitUntil(200'000);
    ASSERT_GT(c.changes.size(), before);
    EXPECT_EQ(c.changes.back().Shift, ShiftAt(5000.0));
    EXPECT_LE(c.changes.back().T, 70'000 + 70'000);
    EXPECT_EQ(Reversals(c.changes), 0);
    EXPECT_FALSE(c.due.has_value());
}

TEST(AmbientLight, NoisyRoomFollowsOnlyTheCloud) {
    // 300 lux within 10 % either way, twice a second; from 4:00 a cloud takes it to 100 lux for a
    // minute and a half.
    std::mt19937 random(11);
    TCaller c;
    for (std::int64_t t = 0; t < 600'000; t += 500) {
        const double base = t >= 240'000 && t < 330'000 ? 100.0 : 300.0;
        c.Read(base * (0.9 + 0.2 * static_cast<double>(random() % 1001) / 1000.0), t);
    }
    c.WaitUntil(600'000);
    ASSERT_GE(c.changes.size(), 3u);
    EXPECT_EQ(c.changes.front(), (TChange{2000, ShiftAt(300.0)}));
    int lowest = c.changes.front().Shift;
    for (std::size_t i = 1; i < c.changes.size(); ++i) {
        const bool inCloud = c.changes[i].T > 240'000 && c.changes[i].T < 330'000;
        EXPECT_TRUE(inCloud || (c.changes[i].T > 330'000 && c.changes[i].T < 345'000)) << c.changes[i].T;
        EXPECT_EQ(c.changes[i].Shift < c.changes[i - 1].Shift, inCloud) << c.changes[i].T;
        lowest = std::min(lowest, c.changes[i].Shift);
    }
    EXPECT_NEAR(lowest, ShiftAt(100.0), 1);
    EXPECT_NEAR(c.light.Shift(), ShiftAt(300.0), 1);
}

TEST(AmbientLight, ChangesKeepTheirGap) {
    // The light climbs a decade every 8 s: the shift follows, but at most once in 10 s.
    TCaller c;
    for (std::int64_t t = 0; t < 60'000; t += 500) {
        c.Read(0.1 * std::pow(10.0, static_cast<double>(t) / 2000.0 / 4.0), t);
    }
    c.WaitUntil(60'000);
    ASSERT_GE(c.changes.size(), 3u);
    for (std::size_t i = 1; i < c.changes.size(); ++i) {
        EXPECT_GE(c.changes[i].T - c.changes[i - 1].T, 10'000);
        EXPECT_GT(c.changes[i].Shift, c.changes[i - 1].Shift);
    }
}

TEST(AmbientLight, VendorUnitsCountOnlyAgainstTheirFirstLight) {
    for (const double first : {4.0, 49.0}) {
        SCOPED_TRACE(first);
        TCaller c;
        for (std::int64_t t = 0; t < 30'000; t += 500) {
            c.Read(first, t, true);
        }
        EXPECT_TRUE(c.light.Settled());
        EXPECT_EQ(c.light.Shift(), 0);
        // Ten times as much on the scale the unit uses (one more than the sensor's value): a decade.
        for (std::int64_t t = 30'000; t < 60'000; t += 500) {
            c.Read((first + 1.0) * 10.0 - 1.0, t, true);
        }
        c.WaitUntil(60'000);
        EXPECT_EQ(c.light.Shift(), 15);
        // Another sensor, in lux: its light is taken anew, against the reference in lux.
        c.Read(300.0, 60'000);
        EXPECT_EQ(c.light.Shift(), 0);
        EXPECT_FALSE(c.light.Settled());
        c.WaitUntil(70'000);
        EXPECT_EQ(c.light.Shift(), ShiftAt(300.0));
    }
}

TEST(AmbientLight, AnchorMakesTheLightOfTheMomentTheReference) {
    TCaller c;
    c.ReadEvery(1000.0, 0, 20'000);
    ASSERT_EQ(c.light.Shift(), ShiftAt(1000.0));
    c.Anchor(20'000);
    EXPECT_EQ(c.changes.back(), (TChange{20'000, 0}));
    // Now ten times 1000 lux is one decade up; and the user's choice stands for 10 s.
    c.ReadEvery(1000.0, 20'000, 21'000);
    c.ReadEvery(10'000.0, 21'000, 60'000);
    c.WaitUntil(60'000);
    EXPECT_EQ(c.changes.back(), (TChange{30'000, 15}));
    // A reset keeps the reference: the same light comes back as 15.
    EXPECT_TRUE(c.light.Reset());
    c.ReadEvery(10'000.0, 70'000, 80'000);
    EXPECT_EQ(c.light.Shift(), 15);
}

TEST(AmbientLight, AnchorBeforeAnyReadingChangesNothing) {
    TAmbientLight light;
    const TAmbientStep step = light.Anchor(1000);
    EXPECT_FALSE(step.Changed);
    EXPECT_EQ(step.NextMs, std::nullopt);
    light.Reading(300.0, false, 2000);
    light.Settle(4000);
    EXPECT_EQ(light.Shift(), ShiftAt(300.0));
}

TEST(AmbientLight, ResetDropsTheShiftAndTheNextReadingsSettleWithoutHold) {
    TCaller c;
    c.ReadEvery(5000.0, 0, 5000);
    ASSERT_EQ(c.changes, (std::vector<TChange>{{2000, ShiftAt(5000.0)}}));
    EXPECT_TRUE(c.light.Reset());
    EXPECT_EQ(c.light.Shift(), 0);
    EXPECT_FALSE(c.light.Settled());
    EXPECT_FALSE(c.light.Reset());
    EXPECT_EQ(c.light.Settle(5500).NextMs, std::nullopt);
    // Back in another room, well within the gap after the last change: the first shift comes 2 s
    // after the first reading, from what came in that time.
    c.Read(50.0, 6000);
    c.WaitUntil(10'000);
    EXPECT_EQ(c.changes.back(), (TChange{8000, ShiftAt(50.0)}));
}

TEST(AmbientLight, UnusableReadingsAreLeftOut) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    TCaller c;
    for (const double bad : {nan, inf, -inf, -5.0}) {
        c.Read(bad, 0);
        c.Read(bad, 0, true);
    }
    c.WaitUntil(10'000);
    EXPECT_FALSE(c.light.Settled());
    EXPECT_EQ(c.due, std::nullopt);
    // Among good ones they change nothing; nor does a time that goes back.
    for (std::int64_t t = 10'000; t < 60'000; t += 500) {
        c.Read(300.0, t);
        c.Read(t % 1000 == 0 ? nan : -1.0, t + 100);
        c.Read(300.0, t - 5000);
    }
    c.WaitUntil(60'000);
    EXPECT_EQ(c.changes, (std::vector<TChange>{{12'000, ShiftAt(300.0)}}));
}

TEST(AmbientLight, NonsenseTuningNeitherCrashesNorSpins) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    TAmbientTuning tuning;
    tuning.GainPerDecade = 1e300;
    tuning.MaxShift = 1000;
    tuning.BandDecades = nan;
    tuning.NoiseBand = std::numeric_limits<double>::infinity();
    tuning.WindowMs = 0;
    tuning.LongestWindowMs = -5;
    tuning.BrightenMs = -1;
    tuning.DarkenMs = 0;
    tuning.MinGapMs = -1;
    tuning.FirstSettleMs = std::numeric_limits<std::int64_t>::min();
    tuning.ReferenceLux = 0.0;
    TCaller c(tuning);
    for (std::int64_t t = 0; t < 20'000; t += 250) {
        c.Read((t / 250) % 3 == 0 ? 0.0 : 1e300, t);
    }
    c.WaitUntil(20'000);
    EXPECT_LE(c.settles, 200);
    EXPECT_LE(std::abs(c.light.Shift()), 100);
    EXPECT_GE(c.changes.size(), 2u);
}
