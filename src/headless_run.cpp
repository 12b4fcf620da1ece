#include "headless_run.h"

#include "core/adjustment_cycle.h"
#include "core/minute_timer.h"
#include "core/settings.h"
#include "core/translation.h"
#include "core/unix_signals.h"
#include "display/sys_display_factory.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QLoggingCategory>

#include <csignal>
#include <memory>

Q_LOGGING_CATEGORY(lcRun, "daylume.run")

namespace {

// Stands in for the window: reports instead of showing.
class TLogWindow final : public CycleWindow {
public:
    explicit TLogWindow(const TAppState& state) : FState(state) {}

    void SetBrightCurPosition(int position) override { qCInfo(lcRun, "brightness %d%%", position); }
    void DisplayInfo() override { qCInfo(lcRun, "slot %d of %zu", FState.CurveIndex, FState.CurveValues.size()); }
    void QueryInfo(const QString&) override {
        if (!FReported) {
            qCInfo(lcRun, "no location script is run without the window; the curve stays empty");
            FReported = true;
        }
    }

private:
    const TAppState& FState;
    bool FReported = false;
};

}  // namespace

int RunHeadless(TAppState& state, const QString& executablePath, const QProcessEnvironment& environment) {
    Q_UNUSED(executablePath);
    std::unique_ptr<TSysDisplay> display = CreateSysDisplay(environment);
    // What the window does at start: the limits are the settings', the diagnostic log stays off.
    display->SetLogEnabled(false);
    display->SetBrightnessMin(state.BrightnessMin);
    display->SetBrightnessMax(state.BrightnessMax);
    display->SetBrightnessNor(state.BrightnessNor);
    TLogWindow window(state);
    SystemClock clock;
    TAdjustmentCycle cycle(state, *display, window, clock);
    TMinuteTimer timer(clock);
    QObject::connect(&timer, &TMinuteTimer::Tick, [&cycle] { cycle.CheckState(false); });
    TSleepWatcher sleepWatcher(QDBusConnection::systemBus(), timer);
    TUnixSignals signals({SIGINT, SIGTERM, SIGHUP});
    QObject::connect(&signals, &TUnixSignals::Received, QCoreApplication::instance(), &QCoreApplication::quit);

    qCInfo(lcRun, "settings: %s", qUtf8Printable(state.IniFileName));

    // The start sequence: ask for data, apply the slot of the moment, then tick every minute.
    window.QueryInfo(QString());
    cycle.CheckState(true);
    timer.SetEnabled(true);
    state.Started = true;

    QCoreApplication::exec();

    timer.SetEnabled(false);
    // Puts back the gamma ramp and the brightness found at start.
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
