#include "curve/adjustment_cycle.h"

#include "core/minute_timer.h"
#include "curve/curve_timing.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_cycle_ports.h"
#include "fakes/fake_panel.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <map>

namespace {

const QDate Today(2026, 6, 21);

// Sunrise 06:30 and 160 five-minute slots: 06:35, 06:40, ..., 19:50. Slot j has the brightness
// 30 + j % 50, never the lower limit of 15, so every write tells where it came from.
class AdjustmentCycle : public ::testing::Test {
protected:
    AdjustmentCycle() : clock(At(10, 2)), display(clock), cycle(state, display, window, clock) {
        state.CheckInterval = 5;
        state.BrightnessMin = 15;
        state.SunTimes = {Row(Today.addDays(-1)), Row(Today), Row(Today.addDays(1))};
        for (int j = 0; j < 160; ++j) {
            state.CurveValues.push_back(static_cast<std::uint8_t>(Value(j)));
        }
    }

    static int Value(int slot) { return 30 + slot % 50; }
    static int SlotAt(int hour, int minute) { return ((hour * 60 + minute) - (6 * 60 + 35)) / 5; }
    static QDateTime At(int hour, int minute, int second = 0, QDate date = Today) {
        return QDateTime(date, QTime(hour, minute, second), QTimeZone::utc());
    }
    static TSunTime Row(QDate date, QTime rise = QTime(6, 30, 20)) {
        return {EncodeDate(date), EncodeTime(rise.hour(), rise.minute(), rise.second(), 0), EncodeTime(20, 10, 0, 0)};
    }

    std::vector<int> Writes(bool ac) const {
        std::vector<int> values;
        for (const auto& w : display.writes) {
            if (w.ac == ac) {
                values.push_back(w.value);
            }
        }
        return values;
    }
    std::vector<int> AcWrites() const { return Writes(true); }
    std::vector<int> DcWrites() const { return Writes(false); }

    TAppState state;
    FakeClock clock;
    FakePanel display;
    FakeCycleWindow window;
    TAdjustmentCycle cycle;
};

TEST_F(AdjustmentCycle, StartAppliesTheSlotWithinOneInterval) {
    // At 10:02 the 10:00 slot is 2 minutes away; 09:55 is 7 minutes away and does not match.
    EXPECT_TRUE(cycle.CheckState(true));
    EXPECT_EQ(state.SunTimeIndex, 1);
    EXPECT_EQ(state.CurveIndex, SlotAt(10, 0));
    EXPECT_EQ(AcWrites(), std::vector<int>{Value(SlotAt(10, 0))});
    EXPECT_EQ(window.positions, std::vector<int>{Value(SlotAt(10, 0))});
    EXPECT_EQ(window.displayInfoCalls, 1);
    EXPECT_EQ(window.queries, 0);
}

TEST_F(AdjustmentCycle, TickAppliesOnlyTheSlotStartingInItsMinute) {
    state.CurveIndex = 3;
    clock.Set(At(10, 5, 59));
    cycle.CheckState(false);
    EXPECT_EQ(AcWrites(), std::vector<int>{Value(SlotAt(10, 5))});
    EXPECT_EQ(state.CurveIndex, SlotAt(10, 5));

    for (int minute = 6; minute <= 9; ++minute) {
        clock.Set(At(10, minute, 1));
        EXPECT_TRUE(cycle.CheckState(false));
    }
    EXPECT_EQ(AcWrites().size(), 1u);
    EXPECT_EQ(state.CurveIndex, SlotAt(10, 5));
}

TEST_F(AdjustmentCycle, DelayedTickSkipsItsSlot) {
    clock.Set(At(10, 4, 30));
    cycle.CheckState(false);
    clock.Set(At(10, 6, 1));  // the tick of 10:05 came too late
    cycle.CheckState(false);
    EXPECT_TRUE(AcWrites().empty());
    EXPECT_EQ(display.ac, 50);
}

TEST_F(AdjustmentCycle, MinimumOutsideTheSpan) {
    struct Case {
        QDateTime now;
        bool first;
        int curveIndexBefore;
        std::vector<int> acWrites;
        int curveIndexAfter;
    };
    const Case cases[] = {
        {At(5, 0), false, 7, {15}, -1},
        // At start before sunrise a slot within one interval is applied and then overridden.
        {At(6, 32), true, 7, {Value(0), 15}, -1},
        {At(6, 30), true, 7, {Value(0), 15}, -1},  // exactly one interval away still matches
        {At(6, 29), true, 7, {15}, -1},
        {At(6, 35), false, 7, {Value(0)}, 0},       // the first slot's own minute is inside
        {At(19, 50), false, 7, {Value(159)}, 159},  // and so is the last one's
        {At(19, 51), false, 7, {15}, 161},          // after the last slot: the slot count plus one
        {At(23, 59), false, 7, {15}, 161},
        {At(0, 0), false, 7, {15}, 7},  // exactly midnight: minimum, position kept
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now.toString(Qt::ISODate).toStdString());
        display.writes.clear();
        window.positions.clear();
        clock.Set(c.now);
        state.CurveIndex = c.curveIndexBefore;
        EXPECT_TRUE(cycle.CheckState(c.first));
        EXPECT_EQ(AcWrites(), c.acWrites);
        EXPECT_EQ(window.positions, c.acWrites);
        EXPECT_EQ(state.CurveIndex, c.curveIndexAfter);
    }
}

// One lower limit: the one held outside the span is the one the battery gets.
TEST_F(AdjustmentCycle, MinimumIsTheStatesOnMainsAndOnBattery) {
    state.BrightnessMin = 22;
    display.battery = true;
    state.BatteryOption = 0;
    clock.Set(At(22, 0));
    cycle.CheckState(false);
    EXPECT_EQ(AcWrites(), std::vector<int>{22});
    EXPECT_EQ(DcWrites(), std::vector<int>{22});
}

TEST_F(AdjustmentCycle, EmptyCurveHoldsTheMinimumAndKeepsThePosition) {
    state.CurveValues.clear();
    state.CurveTimes = {0.3, 0.4};
    state.CurveIndex = 4;
    clock.Set(At(12, 0));
    EXPECT_TRUE(cycle.CheckState(true));
    EXPECT_TRUE(state.CurveTimes.empty());
    EXPECT_EQ(AcWrites(), std::vector<int>{15});
    EXPECT_EQ(state.CurveIndex, 4);
    EXPECT_EQ(window.displayInfoCalls, 1);
}

TEST_F(AdjustmentCycle, SuspendedCycleTouchesNothing) {
    const std::function<void(TAppState&, FakePanel&)> suspensions[] = {
        [](TAppState& s, FakePanel&) { s.PauseMode = true; },
        [](TAppState& s, FakePanel&) { s.GameMode = true; },
        [](TAppState&, FakePanel& d) { d.screenSaver = true; },
    };
    for (const auto& suspend : suspensions) {
        TAppState s = state;
        s.SunTimes = {Row(Today.addDays(-1))};  // would otherwise empty the table and query
        FakePanel d(clock);
        d.battery = true;
        FakeCycleWindow w;
        suspend(s, d);
        TAdjustmentCycle c(s, d, w, clock);
        EXPECT_FALSE(c.CheckState(false));
        EXPECT_TRUE(d.writes.empty());
        EXPECT_EQ(s.SunTimes.size(), 1u);
        EXPECT_EQ(w.queries, 0);
        EXPECT_EQ(w.displayInfoCalls, 0);
    }
}

TEST_F(AdjustmentCycle, BatteryStep) {
    struct Case {
        int option;
        int ac;
        std::vector<int> dcWrites;
    };
    const Case cases[] = {{0, 75, {15}}, {1, 75, {37}}, {1, 0, {0}}, {2, 75, {}}, {255, 75, {}}};
    display.battery = true;
    clock.Set(At(12, 1));  // inside the span, no slot starts: only the battery step writes
    for (const Case& c : cases) {
        display.writes.clear();
        display.ac = static_cast<std::uint8_t>(c.ac);
        state.BatteryOption = static_cast<std::uint8_t>(c.option);
        cycle.CheckState(false);
        std::vector<int> dc;
        for (const auto& w : display.writes) {
            EXPECT_FALSE(w.ac);
            dc.push_back(w.value);
        }
        EXPECT_EQ(dc, c.dcWrites) << "option " << c.option;
    }
}

TEST_F(AdjustmentCycle, BatteryStepRunsWithoutSunTimes) {
    state.SunTimes.clear();
    display.battery = true;
    EXPECT_FALSE(cycle.CheckState(false));
    ASSERT_EQ(display.writes.size(), 1u);
    EXPECT_FALSE(display.writes[0].ac);
    EXPECT_EQ(window.queries, 0);  // an empty table does not query on its own
}

TEST_F(AdjustmentCycle, TableWithoutTodayIsEmptiedAndQueriedOnce) {
    state.SunTimes = {Row(Today.addDays(-2)), Row(Today.addDays(-1))};
    window.onQuery = [this] { state.SunTimes = {Row(Today)}; };
    EXPECT_FALSE(cycle.CheckState(false));
    EXPECT_EQ(window.queries, 1);
    EXPECT_TRUE(AcWrites().empty());  // the new rows count from the next run on

    EXPECT_TRUE(cycle.CheckState(false));
    EXPECT_EQ(window.queries, 1);
    EXPECT_EQ(state.SunTimeIndex, 0);
}

TEST_F(AdjustmentCycle, TableIsEmptiedEvenWhenTheScriptDeliversNothing) {
    state.SunTimes = {Row(Today.addDays(-1))};
    cycle.CheckState(false);
    EXPECT_EQ(window.queries, 1);
    EXPECT_TRUE(state.SunTimes.empty());
    cycle.CheckState(false);  // an empty table waits for data from elsewhere
    EXPECT_EQ(window.queries, 1);
}

TEST_F(AdjustmentCycle, ScriptThatNeverDeliversTodayIsAskedEveryRun) {
    state.SunTimes = {Row(Today.addDays(-1))};
    window.onQuery = [this] { state.SunTimes = {Row(Today.addDays(-1))}; };
    cycle.CheckState(false);
    cycle.CheckState(false);
    EXPECT_EQ(window.queries, 2);
}

// After a wake, or when a mode or the screen saver ends, the slot running now is applied at once,
// not only a slot that happens to begin in this minute.
TEST_F(AdjustmentCycle, CatchUpAppliesWhatTheCurveAsksForNow) {
    struct Case {
        QDateTime now;
        std::vector<int> acWrites;
        int curveIndex;
    };
    const int last = static_cast<int>(state.CurveValues.size()) - 1;
    const Case cases[] = {
        {At(10, 4, 30), {Value(SlotAt(10, 0))}, SlotAt(10, 0)},
        {At(10, 5), {Value(SlotAt(10, 5))}, SlotAt(10, 5)},  // the start run would take 10:00
        {At(6, 35), {Value(0)}, 0},
        {At(5, 0), {15}, -1},
        {At(19, 55), {Value(last), 15}, last + 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now.toString().toStdString());
        display.writes.clear();
        state.CurveIndex = 7;
        clock.Set(c.now);
        EXPECT_TRUE(cycle.CheckState(TAdjustmentCycle::TRun::CatchUp));
        EXPECT_EQ(AcWrites(), c.acWrites);
        EXPECT_EQ(state.CurveIndex, c.curveIndex);
        for (const auto& w : display.writes) {
            EXPECT_TRUE(w.faded) << "the cycle's changes fade";
        }
    }

    // An hour-long interval: an hour after the slot began, the tick alone would change nothing.
    state.CheckInterval = 60;
    state.CurveValues = {40, 50, 60, 70, 80, 90};
    display.writes.clear();
    clock.Set(At(9, 59));
    EXPECT_TRUE(cycle.CheckState(TAdjustmentCycle::TRun::Tick));
    EXPECT_TRUE(AcWrites().empty());
    EXPECT_TRUE(cycle.CheckState(TAdjustmentCycle::TRun::CatchUp));
    EXPECT_EQ(AcWrites(), std::vector<int>{60});  // slots 07:30, 08:30, 09:30, ...
}

TEST_F(AdjustmentCycle, CatchUpWaitsWhileAModeOrTheScreenSaverHoldsThePanel) {
    state.PauseMode = true;
    EXPECT_FALSE(cycle.CheckState(TAdjustmentCycle::TRun::CatchUp));
    EXPECT_TRUE(display.writes.empty());
}

// The table covers a month but the curve is one day's: on the first run of each new day the
// script is asked for that day's curve, once, and the run already uses it.
TEST_F(AdjustmentCycle, ANewDayAsksForItsOwnCurveOnce) {
    state.CurveDay = EncodeDate(Today.addDays(-1));
    window.onRefresh = [this] { state.CurveValues.assign(160, 90); };
    clock.Set(At(10, 5, 1));
    EXPECT_TRUE(cycle.CheckState(false));
    EXPECT_EQ(window.refreshes, 1);
    EXPECT_EQ(window.queries, 0);
    EXPECT_EQ(AcWrites(), std::vector<int>{90});
    EXPECT_EQ(state.CurveDay, static_cast<std::int64_t>(EncodeDate(Today)));

    clock.Set(At(10, 10, 1));
    cycle.CheckState(false);
    EXPECT_EQ(window.refreshes, 1);

    // Before any query there is no day to compare with; a table without today is queried in full.
    for (const std::int64_t curveDay : {std::int64_t{-1}, static_cast<std::int64_t>(EncodeDate(Today))}) {
        state.CurveDay = curveDay;
        cycle.CheckState(false);
    }
    state.CurveDay = EncodeDate(Today.addDays(-1));
    state.SunTimes = {Row(Today.addDays(-1))};
    cycle.CheckState(false);
    EXPECT_EQ(window.refreshes, 1);
    EXPECT_EQ(window.queries, 1);
}

// The slots are laid out again from whatever changed since the last run: the interval, the number
// of values, today's sunrise. Each step ticks at a minute that begins a slot only in the new layout
// (or, for the shorter curve, lies past its last slot).
TEST_F(AdjustmentCycle, TickFollowsTheLayoutOfItsOwnRun) {
    struct Step {
        const char* change;
        std::function<void()> apply;
        QDateTime now;
        std::vector<int> acWrites;
        int curveIndex;
    };
    const Step steps[] = {
        {"none", [] {}, At(10, 5), {Value(SlotAt(10, 5))}, SlotAt(10, 5)},
        {"interval 7", [this] { state.CheckInterval = 7; }, At(10, 7), {Value(30)}, 30},  // 06:30 + 31 * 7
        {"40 values", [this] { state.CurveValues.resize(40); }, At(11, 17), {15}, 41},    // past 06:30 + 40 * 7
        {"sunrise 06:31", [this] { state.SunTimes[1] = Row(Today, QTime(6, 31, 0)); }, At(6, 38), {Value(0)}, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.change);
        step.apply();
        display.writes.clear();
        clock.Set(step.now);
        EXPECT_TRUE(cycle.CheckState(false));
        EXPECT_EQ(AcWrites(), step.acWrites);
        EXPECT_EQ(state.CurveIndex, step.curveIndex);
    }
}

// The user's difference to the curve goes with every value the cycle applies, within 0..100.
TEST_F(AdjustmentCycle, ManualOffsetShiftsWhatTheCycleApplies) {
    struct Case {
        bool honour;
        int offset;
        QDateTime now;
        int battery;  // -1: on mains, else the battery option
        std::vector<int> acWrites;
        std::vector<int> dcWrites;
    };
    const int slot = Value(SlotAt(10, 5));  // 30 + 43 % 50 = 73
    const Case cases[] = {
        {true, 15, At(10, 5), -1, {slot + 15}, {}},
        {true, -20, At(10, 5), -1, {slot - 20}, {}},
        {true, 40, At(10, 5), -1, {100}, {}},
        {true, -90, At(10, 5), -1, {0}, {}},
        {false, 15, At(10, 5), -1, {slot}, {}},
        {true, 10, At(21, 0), -1, {25}, {}},  // the lower limit held at night
        {true, 10, At(12, 1), 0, {}, {25}},
        {true, 10, At(12, 1), 1, {}, {(60 - 10) / 2 + 10}},  // half the curve's 50, then the offset
        {false, 10, At(12, 1), 1, {}, {30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.now.toString().toStdString() << " offset " << c.offset);
        display.writes.clear();
        display.ac = 60;
        display.battery = c.battery >= 0;
        state.BatteryOption = static_cast<std::uint8_t>(std::max(0, c.battery));
        state.HonourManual = c.honour;
        state.ManualOffset = c.offset;
        clock.Set(c.now);
        cycle.CheckState(false);
        EXPECT_EQ(AcWrites(), c.acWrites);
        EXPECT_EQ(DcWrites(), c.dcWrites);
    }
}

// The room's light moves what the curve asks for within the limits, the lower limit at night too;
// the user's difference comes on top of that, and the battery's half is taken from the curve alone.
TEST_F(AdjustmentCycle, TheRoomsLightMovesTheCurveWithinTheLimits) {
    struct Case {
        int shift;
        int offset;
        QDateTime now;
        int battery;  // -1: on mains, else the battery option
        std::vector<int> acWrites;
        std::vector<int> dcWrites;
    };
    const int slot = Value(SlotAt(10, 5));  // 73
    const Case cases[] = {
        {6, 0, At(10, 5), -1, {slot + 6}, {}},
        {-20, 0, At(10, 5), -1, {slot - 20}, {}},
        {30, 0, At(10, 5), -1, {85}, {}},
        {30, 10, At(10, 5), -1, {95}, {}},
        {-30, 0, At(21, 0), -1, {15}, {}},
        {12, 0, At(21, 0), -1, {27}, {}},
        {12, 0, At(12, 1), 0, {}, {27}},
        // The panel shows 60 = curve 48 + 12: half of 48, then the light's 12.
        {12, 0, At(12, 1), 1, {}, {24 + 12}},
    };
    state.BrightnessMax = 85;
    state.HonourManual = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.now.toString().toStdString() << " shift " << c.shift);
        display.writes.clear();
        display.ac = 60;
        display.battery = c.battery >= 0;
        state.BatteryOption = static_cast<std::uint8_t>(std::max(0, c.battery));
        state.AmbientShift = c.shift;
        state.ManualOffset = c.offset;
        clock.Set(c.now);
        cycle.CheckState(false);
        EXPECT_EQ(AcWrites(), c.acWrites);
        EXPECT_EQ(DcWrites(), c.dcWrites);
    }
}

// The monitors beside the panel get what the curve asks for before the panel's own difference to
// it (the user's hand on the panel), a slot's value or the lower limit outside the day; the battery
// value is the panel's alone.
TEST_F(AdjustmentCycle, FollowersGetTheCurveBeforeThePanelsDifference) {
    RecordingFollowers followers;
    cycle.SetFollowers(&followers);
    state.HonourManual = true;
    state.ManualOffset = 15;
    clock.Set(At(10, 5));
    cycle.CheckState(false);
    clock.Set(At(21, 0));
    cycle.CheckState(false);
    display.battery = true;
    clock.Set(At(12, 1));
    cycle.CheckState(false);
    EXPECT_EQ(followers.calls,
              (std::vector<std::string>{"follow " + std::to_string(Value(SlotAt(10, 5))), "follow 15"}));
    EXPECT_EQ(AcWrites(), (std::vector<int>{Value(SlotAt(10, 5)) + 15, 30}));
}

// A whole day driven by the minute timer: every slot is applied exactly once, in its own minute,
// and every tick outside the span holds the minimum, also on the days the clocks change (where the
// minute after the change is caught up instead of ticked).
struct DayCase {
    const char* zone;
    QDate date;
    int expectedTicks;
};

class AdjustmentCycleDay : public ::testing::TestWithParam<DayCase> {};

TEST_P(AdjustmentCycleDay, EverySlotOnceInItsMinute) {
    const DayCase& day = GetParam();
    const QTimeZone zone(day.zone);
    ASSERT_TRUE(zone.isValid()) << day.zone;
    FakeClock clock(QDateTime(day.date, QTime(0, 0, 30), zone));
    TAppState state;
    state.BrightnessMin = 15;
    state.SunTimes = {{EncodeDate(day.date), EncodeTime(6, 30, 0, 0), EncodeTime(20, 0, 0, 0)}};
    for (int j = 0; j < 160; ++j) {
        state.CurveValues.push_back(static_cast<std::uint8_t>(30 + j % 50));
    }
    FakePanel display(clock);
    FakeCycleWindow window;
    TAdjustmentCycle cycle(state, display, window, clock);
    TMinuteTimer timer(clock);
    int ticks = 0;
    std::map<QString, int> tickMinutes;  // wall-clock minute with its offset, so a repeated hour counts apart
    // A minute's one signal: its tick, or where the wall clock jumped (the clocks changing) the
    // catch-up the program runs in its place.
    QObject::connect(&timer, &TMinuteTimer::Tick, [&] {
        ++ticks;
        ++tickMinutes[clock.Now().toString(QStringLiteral("hh:mm t"))];
        cycle.CheckState(false);
    });
    QObject::connect(&timer, &TMinuteTimer::Jumped, [&] {
        ++ticks;
        ++tickMinutes[clock.Now().toString(QStringLiteral("hh:mm t"))];
        cycle.CheckState(TAdjustmentCycle::TRun::CatchUp);
    });
    cycle.CheckState(true);
    timer.SetEnabled(true);
    while (clock.Now().addMSecs(timer.ArmedDelay()).date() == day.date) {
        clock.Advance(timer.ArmedDelay());
        QMetaObject::invokeMethod(&timer, "OnTimeout");
    }

    EXPECT_EQ(ticks, day.expectedTicks);
    for (const auto& [minute, count] : tickMinutes) {
        EXPECT_EQ(count, 1) << minute.toStdString();
    }
    std::map<int, int> slotWrites;  // slot index → writes in its minute
    for (const auto& w : display.writes) {
        const int minuteOfDay = w.at.time().hour() * 60 + w.at.time().minute();
        if (minuteOfDay < 6 * 60 + 35 || minuteOfDay > 6 * 60 + 30 + 160 * 5) {
            EXPECT_EQ(w.value, 15) << w.at.toString().toStdString();
        } else if ((minuteOfDay - (6 * 60 + 30)) % 5 == 0) {
            const int slot = (minuteOfDay - (6 * 60 + 35)) / 5;
            EXPECT_EQ(w.value, 30 + slot % 50);
            ++slotWrites[slot];
        } else {
            ADD_FAILURE() << "write between slots at " << w.at.toString().toStdString();
        }
    }
    EXPECT_EQ(slotWrites.size(), 160u);
    for (const auto& [slot, count] : slotWrites) {
        EXPECT_EQ(count, 1) << "slot " << slot;
    }
    EXPECT_EQ(state.CurveIndex, 161);
}

INSTANTIATE_TEST_SUITE_P(Days, AdjustmentCycleDay,
                         ::testing::Values(DayCase{"UTC", QDate(2026, 6, 21), 1439},
                                           DayCase{"Europe/Berlin", QDate(2026, 3, 29), 1379},     // 23 hours
                                           DayCase{"Europe/Berlin", QDate(2026, 10, 25), 1499}));  // 25 hours

}  // namespace
