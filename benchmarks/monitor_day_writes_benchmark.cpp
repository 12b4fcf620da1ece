// How many writes an external monitor gets in a day: the real adjustment cycle on a fake clock,
// stepped minute by minute from 00:00 to 23:59 as the minute timer runs it, with the curve the
// bundled location script computes for the day and TMonitors as the cycle's followers. The monitor
// is a stand-in whose writes take no time and are counted; it starts the day at the lower limit, as
// the night before left it. After each tick the program waits until the monitor shows what the
// curve asked for: a minute is far longer than a write, so no value is dropped for a newer one, as
// none is in the program.
//
// The place is Greenwich (51.48° N, 0°) and the clock UTC, so that the curve's slots are the sun's
// own; the days are an equinox and the two solstices, at Interval 5 and at two pairs of limits: the
// default 15–85 and 10–100. Beside the monitor's writes the program prints the curve's slots, how
// many distinct values it holds, how many times it changes from one slot to the next (and how many
// of those are a single point), and how many times the panel is asked for a new value (the panel
// fades to each through its levels in between, and is not written when asked for what it holds).
//
// The interpreter starts once, before the first day. No argument; each figure is exact, so one run
// is enough.

#include "bundled_script_host.h"
#include "core/app_state.h"
#include "core/date_time.h"
#include "curve/adjustment_cycle.h"
#include "curve/curve_followers.h"
#include "curve/panel_port.h"
#include "display/monitors.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_monitor_link.h"
#include "scripting/console_io.h"
#include "scripting/location_query.h"
#include "scripting/python.h"
#include "scripting/script_functions.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QTime>
#include <QTimeZone>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace {

class TNoProxy final : public ProxySource {
public:
    std::optional<QString> SystemProxy() override { return std::nullopt; }
};

// A panel on mains power with no screen saver running. It counts the times it is asked for a value
// other than the one it holds: those the real panel fades to.
class TCountingPanel final : public PanelPort {
public:
    explicit TCountingPanel(std::uint8_t start) : FAC(start) {}

    bool InScreenSaver() const override { return false; }
    bool InBattery() const override { return false; }
    bool CanSetBrightness() const override { return true; }
    int LevelsCount() const override { return 0; }
    std::uint8_t Levels(int) const override { return 50; }
    int GetBrightnessIndex(int) const override { return -1; }
    void SetBrightnessNor(std::uint8_t) override {}
    std::uint8_t ACBrightness() override { return FAC; }
    std::uint8_t LastACBrightness() const override { return FAC; }
    void SetACBrightness(std::uint8_t value) override {
        FChanges += value != FAC ? 1 : 0;
        FAC = value;
    }
    void FadeACBrightness(std::uint8_t value) override { SetACBrightness(value); }
    void SetDCBrightness(std::uint8_t) override {}

    int Changes() const { return FChanges; }

private:
    std::uint8_t FAC;
    int FChanges = 0;
};

class TIdleWindow final : public CycleWindow {
public:
    void SetBrightCurPosition(int) override {}
    void DisplayInfo() override {}
    void QueryInfo() override { ++FQueries; }
    void RefreshCurve() override { ++FQueries; }

    int Queries() const { return FQueries; }

private:
    int FQueries = 0;
};

// Hands the cycle's calls on to the monitors and keeps what the curve last asked for, so that the
// day can wait for the monitor to show it.
class TWatchedFollowers final : public CurveFollowers {
public:
    explicit TWatchedFollowers(TMonitors& monitors) : FMonitors(monitors) {}

    void Follow(std::uint8_t value) override {
        FLast = value;
        FMonitors.Follow(value);
    }
    void SetDimmed(bool dimmed, std::uint8_t lower) override { FMonitors.SetDimmed(dimmed, lower); }

    std::optional<int> Last() const { return FLast; }

private:
    TMonitors& FMonitors;
    std::optional<int> FLast;
};

struct TDay {
    QDate Date;
    std::uint8_t Low;
    std::uint8_t High;
};

struct TDayFigures {
    std::size_t Slots = 0;
    std::size_t Distinct = 0;
    int Changes = 0;      // from one slot to the next
    int SinglePoint = 0;  // of those, by one point
    std::size_t MonitorWrites = 0;
    int PanelChanges = 0;
    bool Settled = true;  // the monitor showed every value in time
};

// Until the monitor shows what it was last asked for (a step of the curve too small to be worth a
// write asks nothing); false when it did not within two seconds.
bool WaitForMonitor(const TMonitor& monitor, const TWatchedFollowers& followers) {
    QElapsedTimer waited;
    waited.start();
    while (followers.Last() && monitor.Asked() && monitor.Shown() != monitor.Asked()) {
        if (waited.elapsed() > 2000) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

std::optional<TDayFigures> RunDay(TPython* python, TConsoleLines& console, const TDay& day) {
    TAppState state;
    state.CheckInterval = 5;
    state.BrightnessMin = day.Low;
    state.BrightnessMax = day.High;
    state.Geo = {51.48f, 0.0f, QStringLiteral("Greenwich")};
    state.ManualLocation = false;
    state.AutoProxy = false;
    TScriptContext scripts(state);
    console.Clear();
    SetupScriptModule(python, scripts, &console);
    // Noon of the day: the script's rows and curve are for this date.
    const QDateTime noon(day.Date, QTime(12, 0), QTimeZone::utc());
    python->Run(QStringLiteral("geoapi._now = lambda: %1.0").arg(noon.toSecsSinceEpoch()));
    TNoProxy proxy;
    TLocationQuery(python, state, proxy).QueryInfo();
    DetachScriptModule();
    if (!console.Lines().isEmpty() || state.CurveValues.empty()) {
        std::fprintf(stderr, "the script gave no curve for %s:\n%s\n", qPrintable(day.Date.toString(Qt::ISODate)),
                     qPrintable(console.Lines().join(QLatin1Char('\n'))));
        return std::nullopt;
    }

    TDayFigures figures;
    const std::vector<std::uint8_t>& curve = state.CurveValues;
    figures.Slots = curve.size();
    figures.Distinct = std::set<std::uint8_t>(curve.begin(), curve.end()).size();
    for (std::size_t i = 1; i < curve.size(); ++i) {
        const int step = std::abs(curve[i] - curve[i - 1]);
        figures.Changes += step != 0 ? 1 : 0;
        figures.SinglePoint += step == 1 ? 1 : 0;
    }

    auto link = std::make_shared<FakeMonitorLink::TState>();
    link->Value = day.Low;
    TMonitors monitors(state);
    monitors.Add(std::make_unique<FakeMonitorLink>(link, QStringLiteral("bench")));
    TWatchedFollowers followers(monitors);

    FakeClock clock(QDateTime(day.Date, QTime(0, 0, 1), QTimeZone::utc()));
    TCountingPanel panel(day.Low);
    TIdleWindow window;
    TAdjustmentCycle cycle(state, panel, window, clock);
    cycle.SetFollowers(&followers);
    const TMonitor& monitor = *monitors.List().front();

    bool found = cycle.CheckState(TAdjustmentCycle::TRun::Start);
    figures.Settled = WaitForMonitor(monitor, followers);
    for (int minute = 1; minute < 24 * 60; ++minute) {
        clock.Set(QDateTime(day.Date, QTime(minute / 60, minute % 60, 1), QTimeZone::utc()));
        found = cycle.CheckState(TAdjustmentCycle::TRun::Tick) && found;
        figures.Settled = WaitForMonitor(monitor, followers) && figures.Settled;
    }
    if (!found || window.Queries() > 0) {
        std::fprintf(stderr, "a tick did not find the day's sun times\n");
        return std::nullopt;
    }
    figures.MonitorWrites = link->Written().size();
    figures.PanelChanges = panel.Changes();
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("DAYLUME_GEOIP_URL", "", 1);
    // The script's local dates and the fake clock's are the same: UTC.
    setenv("TZ", "UTC", 1);
    // The script is imported from the source tree, which is no place for a compiled copy.
    setenv("PYTHONDONTWRITEBYTECODE", "1", 1);
    // Every applied slot is logged, and the monitor says that it answers, each day.
    QLoggingCategory::setFilterRules(QStringLiteral("daylume.cycle.info=false\ndaylume.display.info=false"));
    QCoreApplication application(argc, argv);

    const std::unique_ptr<TPython> python = StartBundledScriptHost();
    if (!python) {
        return 1;
    }
    TConsoleLines console;

    const std::vector<TDay> days{
        {QDate(2026, 3, 20), 15, 85},  {QDate(2026, 6, 21), 15, 85},  {QDate(2026, 12, 21), 15, 85},
        {QDate(2026, 3, 20), 10, 100}, {QDate(2026, 6, 21), 10, 100}, {QDate(2026, 12, 21), 10, 100},
    };
    std::printf("Interval 5, Greenwich, UTC\n");
    std::printf("%-10s %7s %5s %8s %7s %12s %14s %13s\n", "day", "limits", "slots", "distinct", "changes",
                "single_point", "monitor_writes", "panel_changes");
    int status = 0;
    for (const TDay& day : days) {
        const std::optional<TDayFigures> figures = RunDay(python.get(), console, day);
        if (!figures) {
            status = 1;
            continue;
        }
        const QString limits = QStringLiteral("%1-%2").arg(day.Low).arg(day.High);
        std::printf("%-10s %7s %5zu %8zu %7d %12d %14zu %13d%s\n", qPrintable(day.Date.toString(Qt::ISODate)),
                    qPrintable(limits), figures->Slots, figures->Distinct, figures->Changes, figures->SinglePoint,
                    figures->MonitorWrites, figures->PanelChanges,
                    figures->Settled ? "" : "  (the monitor fell behind: values were dropped)");
    }
    return status;
}
