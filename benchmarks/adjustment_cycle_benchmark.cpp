// What one tick of the adjustment cycle costs: CheckState(false), as the minute timer runs it, with a
// table of 32 days of sun times and a day's curve. The clock moves one minute per run through the
// whole day, so the figure (the time of one iteration) is the mean over a day's ticks: those on a
// slot's first minute apply it, those outside the slots' span hold the lower limit, the rest apply
// nothing. The day's slot times are laid out by the first run; the cycle lays them out again only
// when the sunrise, the number of slots or the interval changes, which within this day they do not.
//
// The arguments are the interval in minutes and the number of slots, at five minutes and at one
// minute alike: 144 and 720 fill the twelve-hour day of the sun times below (the bundled location
// script lays out one slot per interval from sunrise to sunset), 288 and 1440 the whole day, the
// most a day can have.

#include "core/app_state.h"
#include "core/date_time.h"
#include "curve/adjustment_cycle.h"
#include "curve/panel_port.h"
#include "fakes/fake_clock.h"

#include <QDate>
#include <QDateTime>
#include <QLoggingCategory>
#include <QTime>
#include <QTimeZone>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

// A panel on mains power with no screen saver running: the path a tick takes on a desk. It keeps
// only the last brightness, so that millions of runs do not grow a record of writes. It has no
// levels, which the cycle never asks for.
class TMainsDisplay final : public PanelPort {
public:
    bool InScreenSaver() const override { return false; }
    bool InBattery() const override { return false; }
    bool CanSetBrightness() const override { return false; }
    int LevelsCount() const override { return 0; }
    std::uint8_t Levels(int) const override { return 50; }
    int GetBrightnessIndex(int) const override { return -1; }
    void SetBrightnessNor(std::uint8_t) override {}
    std::uint8_t ACBrightness() override { return FAC; }
    std::uint8_t LastACBrightness() const override { return FAC; }
    void SetACBrightness(std::uint8_t value) override {
        FAC = value;
        ++FWrites;
    }
    void FadeACBrightness(std::uint8_t value) override { SetACBrightness(value); }
    void SetDCBrightness(std::uint8_t) override {}

    std::int64_t Writes() const { return FWrites; }

private:
    std::uint8_t FAC = 50;
    std::int64_t FWrites = 0;
};

// A window that does nothing with what the cycle tells it; a query for fresh data would mean the
// table ran out of dates, which this day never does.
class TIdleWindow final : public CycleWindow {
public:
    void SetBrightCurPosition(int) override {}
    void DisplayInfo() override {}
    void QueryInfo() override { ++FQueries; }
    void RefreshCurve() override {}

    int Queries() const { return FQueries; }

private:
    int FQueries = 0;
};

void BM_CheckStateTick(benchmark::State& state) {
    const QDate today(2026, 6, 21);
    const int interval = static_cast<int>(state.range(0));
    const int slots = static_cast<int>(state.range(1));

    TAppState app;
    app.CheckInterval = interval;
    app.BrightnessMin = 15;
    app.BrightnessMax = 85;
    // Yesterday, today and 30 days on, as the bundled script gives them; sunrise 06:02, sunset 18:03.
    for (int day = -1; day <= 30; ++day) {
        app.SunTimes.push_back({EncodeDate(today.addDays(day)), EncodeTime(6, 2, 20, 0), EncodeTime(18, 3, 0, 0)});
    }
    for (int i = 0; i < slots; ++i) {
        app.CurveValues.push_back(static_cast<std::uint8_t>(15 + 70 * (i < slots / 2 ? i : slots - i) / (slots / 2)));
    }

    // The day's minutes, one second past each, as the minute timer fires.
    std::vector<QDateTime> minutes;
    for (int minute = 0; minute < 24 * 60; ++minute) {
        minutes.emplace_back(today, QTime(minute / 60, minute % 60, 1), QTimeZone::utc());
    }

    FakeClock clock(minutes.front());
    TMainsDisplay display;
    TIdleWindow window;
    TAdjustmentCycle cycle(app, display, window, clock);

    std::size_t next = 0;
    std::int64_t missed = 0;
    for (auto _ : state) {
        clock.Set(minutes[next]);
        next = (next + 1) % minutes.size();
        if (!cycle.CheckState(false)) {
            ++missed;
        }
    }
    if (missed > 0 || window.Queries() > 0) {
        state.SkipWithError("a tick did not find today's sun times");
    } else if (display.Writes() == 0) {
        state.SkipWithError("no tick set a brightness");
    }
}
BENCHMARK(BM_CheckStateTick)
    ->ArgNames({"interval", "slots"})
    ->Args({5, 144})
    ->Args({1, 720})
    ->Args({5, 288})
    ->Args({1, 1440});

}  // namespace

int main(int argc, char** argv) {
    // Every applied slot is logged; the terminal's cost is not the cycle's.
    QLoggingCategory::setFilterRules(QStringLiteral("daylume.cycle.info=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
