// How long the user-interface thread is held up while the external monitors are driven, with a
// monitor that takes half a second for every write (a slow DDC/CI monitor). The event loop runs a
// 1 ms precise timer and records the time between its ticks; meanwhile the curve asks the monitors
// for a new value every 20 ms and the screen saver dims and undims them every half second, far more
// often than the program ever does, so that a write is in flight almost all the time and a value
// always waits behind it. The figures are the longest gap between two ticks, and the 99th and 50th
// percentiles; a tick comes 1 ms after the last when nothing holds the thread up. The longest
// Follow or SetDimmed call is printed beside them.
//
// Each round runs every case once, one after the other: no monitor (the baseline: the same calls
// into a TMonitors with nothing to drive), one monitor and two. The program prints each run and, at
// the end, the median of the rounds per case.
//
//   daylume_monitor_stall_benchmark [ROUNDS] [SECONDS]     (3 rounds of 10 s by default)

#include "core/app_state.h"
#include "display/monitors.h"
#include "fakes/fake_monitor_link.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr auto WriteTime = 500ms;
constexpr int FollowEveryMs = 20;
constexpr int DimEvery = 25;  // Follow calls between two dimming changes: half a second

struct TRun {
    double MaxGapMs = 0.0;
    double P99GapMs = 0.0;
    double P50GapMs = 0.0;
    double MaxCallUs = 0.0;
    std::size_t Ticks = 0;
    int Calls = 0;
    std::size_t Writes = 0;  // over all monitors
};

double Percentile(std::vector<double> sorted, double share) {
    if (sorted.empty()) {
        return 0.0;
    }
    std::sort(sorted.begin(), sorted.end());
    const auto rank = static_cast<std::size_t>(share * static_cast<double>(sorted.size()) + 0.5);
    return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0.0 : n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// One case: count monitors behind slow links, driven for seconds while the ticks are timed.
TRun RunCase(int count, int seconds) {
    TAppState state;
    TMonitors monitors(state);
    std::vector<std::shared_ptr<FakeMonitorLink::TState>> links;
    for (int i = 0; i < count; ++i) {
        auto link = std::make_shared<FakeMonitorLink::TState>();
        link->WriteTime = WriteTime;
        links.push_back(link);
        monitors.Add(std::make_unique<FakeMonitorLink>(link, QStringLiteral("bench%1").arg(i)));
    }
    // The monitors answer first (their reads are quick); only then does a write start.
    QElapsedTimer opening;
    opening.start();
    while (std::any_of(monitors.List().begin(), monitors.List().end(),
                       [](const auto& monitor) { return !monitor->StartValue(); }) &&
           opening.elapsed() < 2000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    TRun run;
    std::vector<double> gaps;
    gaps.reserve(static_cast<std::size_t>(seconds) * 1000);
    QEventLoop loop;

    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = -1;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (lastTick >= 0) {
            gaps.push_back(static_cast<double>(now - lastTick) / 1e6);
        }
        lastTick = now;
    });

    // A triangle from 10 to 100 and back, two points a call: every call asks for a new value.
    int value = 10;
    int step = 2;
    bool dimmed = false;
    QTimer curve;
    curve.setTimerType(Qt::PreciseTimer);
    curve.setInterval(FollowEveryMs);
    QObject::connect(&curve, &QTimer::timeout, [&] {
        value += step;
        if (value >= 100 || value <= 10) {
            step = -step;
        }
        const qint64 before = clock.nsecsElapsed();
        if (++run.Calls % DimEvery == 0) {
            dimmed = !dimmed;
            monitors.SetDimmed(dimmed, 10);
        } else {
            monitors.Follow(static_cast<std::uint8_t>(value));
        }
        run.MaxCallUs = std::max(run.MaxCallUs, static_cast<double>(clock.nsecsElapsed() - before) / 1e3);
    });
    QTimer::singleShot(std::chrono::seconds(seconds), &loop, &QEventLoop::quit);

    ticker.start();
    curve.start();
    loop.exec();
    ticker.stop();
    curve.stop();

    run.Ticks = gaps.size();
    run.MaxGapMs = gaps.empty() ? 0.0 : *std::max_element(gaps.begin(), gaps.end());
    run.P99GapMs = Percentile(gaps, 0.99);
    run.P50GapMs = Percentile(gaps, 0.50);
    for (const auto& link : links) {
        run.Writes += link->Written().size();
    }
    // Leaving the scope ends the monitors' threads, each after the write it is in: outside the timing.
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    // Each monitor says once that it answers; nothing else is logged on this path.
    QLoggingCategory::setFilterRules(QStringLiteral("daylume.display.info=false"));
    QCoreApplication application(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
    const std::vector<int> cases{0, 1, 2};

    std::printf("%lld ms a write, a Follow every %d ms, SetDimmed every %d ms, %d s a run\n",
                static_cast<long long>(WriteTime.count()), FollowEveryMs, FollowEveryMs * DimEvery, seconds);
    std::printf("%5s %8s %7s %7s %7s %7s %11s %6s %6s\n", "round", "monitors", "max_ms", "p99_ms", "p50_ms", "ticks",
                "max_call_us", "calls", "writes");
    std::vector<std::vector<TRun>> runs(cases.size());
    for (int round = 1; round <= rounds; ++round) {
        for (std::size_t c = 0; c < cases.size(); ++c) {
            const TRun run = RunCase(cases[c], seconds);
            runs[c].push_back(run);
            std::printf("%5d %8d %7.2f %7.2f %7.2f %7zu %11.1f %6d %6zu\n", round, cases[c], run.MaxGapMs, run.P99GapMs,
                        run.P50GapMs, run.Ticks, run.MaxCallUs, run.Calls, run.Writes);
            std::fflush(stdout);
        }
    }
    std::printf("median of %d rounds:\n", rounds);
    for (std::size_t c = 0; c < cases.size(); ++c) {
        std::vector<double> maxGaps;
        std::vector<double> p99Gaps;
        std::vector<double> maxCalls;
        for (const TRun& run : runs[c]) {
            maxGaps.push_back(run.MaxGapMs);
            p99Gaps.push_back(run.P99GapMs);
            maxCalls.push_back(run.MaxCallUs);
        }
        std::printf("%5s %8d %7.2f %7.2f %7s %7s %11.1f\n", "-", cases[c], Median(maxGaps), Median(p99Gaps), "", "",
                    Median(maxCalls));
    }
    return 0;
}
