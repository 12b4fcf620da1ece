// What one location query costs: the full QueryInfo of the bundled location script, as Reload runs
// it, with the network lookup off (DAYLUME_GEOIP_URL set but empty), so the script falls back to
// the last known place. The time covers the call text, the script's sun times and curve, and the
// host's side of the answer: the 32 rows read into SunTimes and the curve's values into
// CurveValues. The arguments are the interval in minutes and the number of values it must give.
//
// The place lies where the sun does not set on the day the script is held to (21 June), so the
// curve spans the whole day: 287 slots at 5 minutes, 1439 at 1 minute, the most a day can have.
//
// The interpreter starts once per process, before any timing; every benchmark shares it.

#include "bundled_script_host.h"
#include "core/app_state.h"
#include "scripting/console_io.h"
#include "scripting/location_query.h"
#include "scripting/python.h"
#include "scripting/script_functions.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

class TNoProxy final : public ProxySource {
public:
    std::optional<QString> SystemProxy() override { return std::nullopt; }
};

TPython* gPython = nullptr;
TAppState* gState = nullptr;
TConsoleLines* gConsole = nullptr;

void BM_LocationQuery(benchmark::State& state) {
    const int interval = static_cast<int>(state.range(0));
    const std::size_t slots = static_cast<std::size_t>(state.range(1));
    TAppState& app = *gState;
    app.CheckInterval = interval;
    app.Geo = {78.22f, 15.65f, QStringLiteral("Longyearbyen")};
    app.ManualLocation = false;
    app.AutoProxy = false;
    gConsole->Clear();

    TNoProxy proxy;
    TLocationQuery query(gPython, app, proxy);
    for (auto _ : state) {
        app.CurveValues.clear();
        query.QueryInfo();
        benchmark::DoNotOptimize(app.CurveValues.data());
    }
    // Anything the script printed is a traceback or a lookup that should not have happened.
    if (!gConsole->Lines().isEmpty()) {
        state.SkipWithError(qPrintable(gConsole->Lines().join(QLatin1Char('\n'))));
    } else if (app.SunTimes.size() != 32 || app.CurveValues.size() != slots) {
        const QString found = QStringLiteral("the query gave %1 rows and %2 slots, not 32 and %3")
                                  .arg(app.SunTimes.size())
                                  .arg(app.CurveValues.size())
                                  .arg(slots);
        state.SkipWithError(qPrintable(found));
    }
}
BENCHMARK(BM_LocationQuery)
    ->ArgNames({"interval", "slots"})
    ->Args({5, 287})
    ->Args({1, 1439})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    setenv("DAYLUME_GEOIP_URL", "", 1);
    // Local dates as the script and the host read them, the same on every machine.
    setenv("TZ", "UTC", 1);
    // The script is imported from the source tree, which is no place for a compiled copy.
    setenv("PYTHONDONTWRITEBYTECODE", "1", 1);
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);

    const std::unique_ptr<TPython> python = StartBundledScriptHost();
    if (!python) {
        return 1;
    }
    TAppState state;
    state.BrightnessMin = 15;
    state.BrightnessMax = 85;
    TConsoleLines console;
    TScriptContext scripts(state);
    SetupScriptModule(python.get(), scripts, &console);
    // 21 June 2026, 12:00 UTC: the midnight sun at the place above.
    python->Run(QStringLiteral("geoapi._now = lambda: 1782043200.0"));
    gPython = python.get();
    gState = &state;
    gConsole = &console;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    DetachScriptModule();
    return 0;
}
