#include "curve/limit_controls.h"

#include "display/sys_display.h"
#include "fakes/fake_display_backends.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

// A trackbar as the handlers see it. A drag by the user runs its change handler, which answers
// the position to show, as the window then shows it.
class FakeTrackbar final : public Trackbar {
public:
    int Position() const override { return position; }
    // The user drags the thumb; the handler runs when the position changes.
    void Drag(int value) {
        value = std::clamp(value, 0, 100);
        if (value != position) {
            position = value;
            position = onChange();
        }
    }

    std::function<int()> onChange;
    int position = 0;
};

// What each query would hand to the location script: the limits and the interval.
struct Query {
    std::string kind;
    int min;
    int max;
    int interval;
    bool operator==(const Query&) const = default;
};

void PrintTo(const Query& q, std::ostream* os) {
    *os << q.kind << "(min=" << q.min << " max=" << q.max << " interval=" << q.interval << ")";
}

class RecordingQueries final : public LimitQueries {
public:
    explicit RecordingQueries(const TAppState& state) : FState(state) {}
    void QueryInfo() override { Record("full"); }
    void QueryInfoLocal() override { Record("local"); }

    std::vector<Query> calls;

private:
    void Record(const char* kind) {
        calls.push_back({kind, FState.BrightnessMin, FState.BrightnessMax, FState.CheckInterval});
    }

    const TAppState& FState;
};

// A panel with fewer steps than percentages: it keeps the multiple of grain at or below the value
// sent, and reads that back.
class CoarseLcdDevice final : public LcdDevice {
public:
    CoarseLcdDevice(LcdDevice& target, int grain) : FTarget(target), FGrain(grain) {}
    QString Name() const override { return FTarget.Name(); }
    int QuerySupportedBrightness(TBRIGHTNESSLIST& l) override { return FTarget.QuerySupportedBrightness(l); }
    bool QueryDisplayBrightness(TBRIGHTNESS& b) override { return FTarget.QueryDisplayBrightness(b); }
    bool SetDisplayBrightness(const TBRIGHTNESS& b) override {
        FSent.push_back(b.ucACBrightness);
        TBRIGHTNESS kept = b;
        kept.ucACBrightness = static_cast<std::uint8_t>(b.ucACBrightness / FGrain * FGrain);
        kept.ucDCBrightness = static_cast<std::uint8_t>(b.ucDCBrightness / FGrain * FGrain);
        return FTarget.SetDisplayBrightness(kept);
    }
    void SetOnBattery(bool v) override { FTarget.SetOnBattery(v); }

    // The AC values asked for, before rounding.
    const std::vector<int>& Sent() const { return FSent; }

private:
    LcdDevice& FTarget;
    int FGrain;
    std::vector<int> FSent;
};

const std::vector<std::uint8_t> TenLevels{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100};

struct Panel {
    std::vector<std::uint8_t> levels = TenLevels;
    int brightness = 30;
    int min = 15;
    int max = 85;
    bool lcdLevels = false;
    int grain = 1;
};

// The controls over a real display component and fake trackbars, started as the window does:
// limits from the settings, then the trackbars showing the panel and the limits.
class LimitControlsFixture {
protected:
    void Start(const Panel& panel) {
        lcd.levels = panel.levels;
        lcd.ac = static_cast<std::uint8_t>(panel.brightness);
        auto device = std::make_unique<CoarseLcdDevice>(lcd, panel.grain);
        coarse = device.get();
        display = std::make_unique<TSysDisplay>(std::move(device), std::make_unique<BorrowedPowerSource>(power),
                                                std::make_unique<BorrowedScreenSaverProbe>(screenSaver),
                                                std::make_unique<BorrowedGammaRamp>(ramp));
        state.UsingLCDLevel = panel.lcdLevels ? 1 : 0;
        state.BrightnessMin = static_cast<std::uint8_t>(panel.min);
        state.BrightnessMax = static_cast<std::uint8_t>(panel.max);
        state.BrightnessNor = 25;
        state.CheckInterval = 20;
        display->SetLimits(&state);

        controls = std::make_unique<TLimitControls>(state, *display, cur, max, min, queries);
        cur.onChange = [this] { return controls->trackbarBrightCurChange(); };
        max.onChange = [this] { return controls->trackbarBrightMaxChange(); };
        min.onChange = [this] { return controls->trackbarBrightMinChange(); };
        cur.position = display->ACBrightness();
        min.position = panel.min;
        max.position = panel.max;
    }

    FakeLcdDevice lcd;
    FakePowerSource power;
    FakeScreenSaverProbe screenSaver;
    FakeGammaRamp ramp;
    CoarseLcdDevice* coarse = nullptr;
    TAppState state;
    std::unique_ptr<TSysDisplay> display;
    FakeTrackbar cur;
    FakeTrackbar max;
    FakeTrackbar min;
    RecordingQueries queries{state};
    std::unique_ptr<TLimitControls> controls;
};

class LimitControlsTest : public LimitControlsFixture, public ::testing::Test {};

TEST_F(LimitControlsTest, StartUpPositionsThatMatchChangeNothing) {
    Start({.lcdLevels = true});
    EXPECT_EQ(cur.position, 30);
    EXPECT_EQ(min.position, 15);
    EXPECT_EQ(max.position, 85);
    EXPECT_TRUE(queries.calls.empty());
    EXPECT_TRUE(coarse->Sent().empty());
    EXPECT_EQ(state.BrightnessNor, 25);
    EXPECT_EQ(state.BrightnessMin, 15);
    EXPECT_EQ(state.BrightnessMax, 85);
}

TEST_F(LimitControlsTest, CoarsePanelDoesNotMakeTheMoveStepFurther) {
    // The panel keeps 39 of the 40 asked for; the trackbar shows where the move ended, and no
    // second look at the panel reads that as a fresh drag above it and climbs another level.
    Start({.lcdLevels = true, .grain = 3});
    cur.Drag(80);
    EXPECT_EQ(cur.position, 40);
    EXPECT_EQ(coarse->Sent(), std::vector<int>{40});
    EXPECT_EQ(lcd.ac, 39);
    EXPECT_EQ(state.BrightnessNor, 40);
}

TEST_F(LimitControlsTest, IntervalPickSetsTheSpacingAndRunsOneFullQuery) {
    struct Case {
        int itemIndex;
        int minutes;
    };
    for (const Case c : {Case{5, 45}, Case{0, 5}, Case{6, 60}, Case{-1, 5}, Case{7, 5}}) {
        Start({});
        controls->cbbCheckIntervalUnitChange(c.itemIndex);
        EXPECT_EQ(state.CheckInterval, c.minutes) << c.itemIndex;
        EXPECT_EQ(queries.calls, (std::vector<Query>{{"full", 15, 85, c.minutes}})) << c.itemIndex;
        queries.calls.clear();
    }
}

// Dragging the current trackbar: the row's panel, a drag, and where the trackbar and the panel
// end.
struct CurrentDrag {
    const char* name;
    Panel panel;
    int dragTo;
    int expected;
};

const CurrentDrag CurrentDrags[] = {
    {"LevelUp", {.lcdLevels = true}, 80, 40},
    {"LevelDown", {.lcdLevels = true}, 5, 20},
    {"Free", {}, 80, 80},
    {"HeldByUpperLimit", {.max = 70}, 95, 70},
    {"HeldByLowerLimit", {.min = 40}, 20, 40},
    // One level down from 20 is 10, below the lower limit: the limit wins.
    {"LevelStepHeldByLowerLimit", {.brightness = 20, .lcdLevels = true}, 0, 15},
    // 35 counts as the level above it (40), so one level up is 50.
    {"LevelUpFromBetweenLevels", {.brightness = 35, .lcdLevels = true}, 90, 50},
    // Past the last level the neighbour reads 50, below the panel, so the step turns to the level
    // under the panel's.
    {"LevelUpFromTheLastLevel", {.levels = {0, 20, 40, 60, 80}, .brightness = 80, .lcdLevels = true}, 95, 60},
    {"NoLevelsToStepAlong", {.levels = {}, .lcdLevels = true}, 80, 80},
};

void PrintTo(const CurrentDrag& row, std::ostream* os) {
    *os << row.name;
}

class LimitControlsCurrentDrag : public LimitControlsFixture, public ::testing::TestWithParam<CurrentDrag> {};

TEST_P(LimitControlsCurrentDrag, SetsTrackbarPanelAndNormalBrightness) {
    const CurrentDrag& row = GetParam();
    Start(row.panel);
    cur.Drag(row.dragTo);
    EXPECT_EQ(cur.position, row.expected);
    EXPECT_EQ(lcd.ac, row.expected);
    EXPECT_EQ(state.BrightnessNor, row.expected);
    EXPECT_EQ(display->BrightnessNor(), row.expected);
    // The curve and the limits stay.
    EXPECT_TRUE(queries.calls.empty());
    EXPECT_EQ(state.BrightnessMin, row.panel.min);
    EXPECT_EQ(state.BrightnessMax, row.panel.max);
}

INSTANTIATE_TEST_SUITE_P(Rows, LimitControlsCurrentDrag, ::testing::ValuesIn(CurrentDrags),
                         [](const auto& info) { return std::string(info.param.name); });

// Dragging a limit trackbar: the row's panel, which limit, a drag, and the limit it ends at.
enum class Limit { Upper, Lower };

struct LimitDrag {
    const char* name;
    Panel panel;
    Limit limit;
    int dragTo;
    int expected;
};

const LimitDrag LimitDrags[] = {
    {"UpperFree", {}, Limit::Upper, 60, 60},
    {"UpperStopsAtLower", {.min = 40}, Limit::Upper, 20, 40},
    // Held back to the old value: the user did move it, so the script is still asked.
    {"UpperHeldBackToItsOldValue", {.min = 60, .max = 60}, Limit::Upper, 40, 60},
    {"LowerStopsAtUpper", {.max = 60}, Limit::Lower, 80, 60},
    {"LowerAboveTheCurrentBrightness", {}, Limit::Lower, 50, 50},
    // 85 counts as 90, so the steps go to 80 and 100.
    {"UpperLevelDown", {.lcdLevels = true}, Limit::Upper, 60, 80},
    {"UpperLevelUp", {.lcdLevels = true}, Limit::Upper, 95, 100},
    {"LowerLevelUp", {.lcdLevels = true}, Limit::Lower, 50, 30},
    {"LowerLevelDown", {.lcdLevels = true}, Limit::Lower, 0, 10},
    {"UpperLevelStepStopsAtLower", {.min = 45, .max = 50, .lcdLevels = true}, Limit::Upper, 10, 45},
    // The window zeroes the trackbars of a panel without levels; the limits follow to 0.
    {"UpperWithoutLevels", {.levels = {}, .min = 0, .lcdLevels = true}, Limit::Upper, 0, 0},
    {"LowerWithoutLevels", {.levels = {}, .lcdLevels = true}, Limit::Lower, 0, 0},
};

void PrintTo(const LimitDrag& row, std::ostream* os) {
    *os << row.name;
}

class LimitControlsLimitDrag : public LimitControlsFixture, public ::testing::TestWithParam<LimitDrag> {};

TEST_P(LimitControlsLimitDrag, SetsTheLimitAndAsksOnceForANewCurve) {
    const LimitDrag& row = GetParam();
    Start(row.panel);
    const bool upper = row.limit == Limit::Upper;
    FakeTrackbar& bar = upper ? max : min;
    bar.Drag(row.dragTo);

    const int expectedMin = upper ? row.panel.min : row.expected;
    const int expectedMax = upper ? row.expected : row.panel.max;
    EXPECT_EQ(bar.position, row.expected);
    EXPECT_EQ(state.BrightnessMin, expectedMin);
    EXPECT_EQ(state.BrightnessMax, expectedMax);
    // The script sees the new limits.
    EXPECT_EQ(queries.calls, (std::vector<Query>{{"local", expectedMin, expectedMax, 20}}));
    // Neither the current trackbar nor the panel moves.
    EXPECT_EQ(cur.position, row.panel.brightness);
    EXPECT_TRUE(coarse->Sent().empty());
    EXPECT_EQ(state.BrightnessNor, 25);
}

INSTANTIATE_TEST_SUITE_P(Rows, LimitControlsLimitDrag, ::testing::ValuesIn(LimitDrags),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LimitTrackbarStep, IsAHundredDividedByTheLevelsPlusOne) {
    struct Case {
        int levels;
        int step;
    };
    // A panel without levels counts as one level.
    for (const Case c :
         {Case{11, 10}, Case{101, 1}, Case{1, 101}, Case{20, 6}, Case{256, 1}, Case{0, 101}, Case{-3, 101}}) {
        EXPECT_EQ(TrackbarStep(c.levels), c.step) << c.levels;
    }
}

TEST(IntervalList, ItemsAndMinutesCorrespond) {
    const std::vector<int> minutes{5, 10, 15, 20, 30, 45, 60};
    for (int index = 0; index < 7; ++index) {
        EXPECT_EQ(IntervalForIndex(index), minutes[static_cast<std::size_t>(index)]);
        EXPECT_EQ(IntervalIndexFor(minutes[static_cast<std::size_t>(index)]), index);
    }
    // An interval the list does not offer shows the first item; no item selected means 5.
    for (const int other : {25, 0, -5, 600}) {
        EXPECT_EQ(IntervalIndexFor(other), 0) << other;
    }
    for (const int index : {-1, 7, 100}) {
        EXPECT_EQ(IntervalForIndex(index), 5) << index;
    }
}

}  // namespace
