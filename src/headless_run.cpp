#include "headless_run.h"

#include "core/adjustment_cycle.h"
#include "core/minute_timer.h"
#include "core/settings.h"
#include "core/translation.h"
#include "core/unix_signals.h"
#include "display/sys_display_factory.h"
#include "scripting/console_io.h"
#include "scripting/location_query.h"
#include "scripting/python_host.h"
#include "scripting/script_functions.h"
#include "scripting/script_log.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QLoggingCategory>

#include <csignal>
#include <memory>

Q_LOGGING_CATEGORY(lcRun, "daylume.run")

namespace {

// The console without a page to show it on: each line goes to the log.
class TLogConsole final : public ConsoleOutput {
public:
    void AddLine(const QString& line) override { qCInfo(lcScript, "%s", qUtf8Printable(line)); }
};

// Stands in for the window: reports instead of showing.
class TLogWindow final : public CycleWindow, public ScriptLocationView {
public:
    TLogWindow(const TAppState& state, TLocationQuery& query) : FState(state), FQuery(query) {}

    void SetBrightCurPosition(int position) override { qCInfo(lcRun, "brightness %d%%", position); }
    void DisplayInfo() override { qCInfo(lcRun, "slot %d of %zu", FState.CurveIndex, FState.CurveValues.size()); }
    void QueryInfo(const QString& kwargs) override {
        FQuery.QueryInfo(kwargs);
        qCInfo(lcRun, "location %s (%.3f, %.3f), %zu days of sun times, %zu curve slots",
               qUtf8Printable(FState.Geo.loc), FState.Geo.lat, FState.Geo.long_, FState.SunTimes.size(),
               FState.CurveValues.size());
        DisplayInfo();
    }
    void ShowLocation(const QString&, const QString&) override {}

private:
    const TAppState& FState;
    TLocationQuery& FQuery;
};

}  // namespace

int RunHeadless(TAppState& state, TPython& python, const QProcessEnvironment& environment) {
    std::unique_ptr<TSysDisplay> display = CreateSysDisplay(environment);
    state.SysDisplay = display.get();
    // What the window does at start: the limits are the settings', the diagnostic log stays off.
    display->SetLogEnabled(false);
    display->SetBrightnessMin(state.BrightnessMin);
    display->SetBrightnessMax(state.BrightnessMax);
    display->SetBrightnessNor(state.BrightnessNor);
    TSystemProxySource proxy(LocationServiceUrl(environment));
    TLocationQuery query(&python, state, proxy);
    TLogWindow window(state, query);
    TLogConsole console;
    SystemClock clock;
    TAdjustmentCycle cycle(state, *display, window, clock);
    TMinuteTimer timer(clock);
    QObject::connect(&timer, &TMinuteTimer::Tick, [&cycle] { cycle.CheckState(false); });
    TSleepWatcher sleepWatcher(QDBusConnection::systemBus(), timer);
    TUnixSignals signals({SIGINT, SIGTERM, SIGHUP});
    QObject::connect(&signals, &TUnixSignals::Received, QCoreApplication::instance(), &QCoreApplication::quit);

    qCInfo(lcRun, "settings: %s", qUtf8Printable(state.IniFileName));

    // The start sequence: the script functions and the location script, the first query, the slot
    // of the moment, then a tick every minute.
    SetupScriptModule(&python, state, &window, &console);
    window.QueryInfo(QString());
    cycle.CheckState(true);
    timer.SetEnabled(true);
    state.Started = true;

    QCoreApplication::exec();

    timer.SetEnabled(false);
    // Nothing the interpreter writes from here on has anywhere to go.
    python.GUIIO().SetOutput(nullptr);
    // Puts back the gamma ramp and the brightness found at start.
    state.SysDisplay = nullptr;
    display.reset();
    try {
        WriteSettings(state.IniFileName, state);
    } catch (const ESettingsError& error) {
        qCCritical(lcRun, "%s", qUtf8Printable(error.Message()));
        return 1;
    }
    qCInfo(lcRun, "settings written");
    return 0;
}
