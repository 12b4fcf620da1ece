#include "headless_run.h"

#include "core/adjustment_cycle.h"
#include "core/minute_timer.h"
#include "core/settings.h"
#include "core/translation.h"
#include "core/unix_signals.h"
#include "display/lcd_device.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QLoggingCategory>

#include <csignal>
#include <memory>

Q_LOGGING_CATEGORY(lcRun, "daylume.run")

namespace {

// The panel as the cycle sees it, straight over the device: no power or screen-saver poll here.
class TPanel final : public CycleDisplay {
public:
    TPanel(LcdDevice& device, const TAppState& state) : FDevice(device), FState(state) {
        FDevice.QueryDisplayBrightness(FStartup);
    }

    // Puts back the brightness the panel had when the program started.
    void Restore() {
        TBRIGHTNESS startup = FStartup;
        startup.ucDisplayPolicy = DISPLAYPOLICY_BOTH;
        FDevice.SetDisplayBrightness(startup);
        qCInfo(lcRun, "panel restored to %d%% (mains), %d%% (battery)", startup.ucACBrightness, startup.ucDCBrightness);
    }

    bool InScreenSaver() const override { return false; }
    bool InBattery() const override { return false; }
    std::uint8_t BrightnessMin() const override { return FState.BrightnessMin; }
    std::uint8_t ACBrightness() override {
        TBRIGHTNESS b{DISPLAYPOLICY_BOTH, 0, 0};
        FDevice.QueryDisplayBrightness(b);
        return b.ucACBrightness;
    }
    void SetACBrightness(std::uint8_t value) override {
        FDevice.SetDisplayBrightness({DISPLAYPOLICY_AC, value, value});
        qCInfo(lcRun, "panel (mains) set to %d%%", value);
    }
    void SetDCBrightness(std::uint8_t value) override {
        FDevice.SetDisplayBrightness({DISPLAYPOLICY_DC, value, value});
        qCInfo(lcRun, "panel (battery) set to %d%%", value);
    }

private:
    LcdDevice& FDevice;
    const TAppState& FState;
    TBRIGHTNESS FStartup{DISPLAYPOLICY_BOTH, 0, 0};
};

// Stands in for the window: reports instead of showing.
class TLogWindow final : public CycleWindow {
public:
    explicit TLogWindow(const TAppState& state) : FState(state) {}

    void SetBrightCurPosition(int) override {}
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
    const QString sysfsRoot = environment.value(QStringLiteral("DAYLUME_SYSFS_ROOT"), QStringLiteral("/sys"));
    std::unique_ptr<LcdDevice> device =
        CreateLcdDevice(sysfsRoot, environment.value(QStringLiteral("DAYLUME_BACKLIGHT")),
                        environment.value(QStringLiteral("DAYLUME_SIMULATED_STATE")));
    TPanel panel(*device, state);
    TLogWindow window(state);
    SystemClock clock;
    TAdjustmentCycle cycle(state, panel, window, clock);
    TMinuteTimer timer(clock);
    QObject::connect(&timer, &TMinuteTimer::Tick, [&cycle] { cycle.CheckState(false); });
    TSleepWatcher sleepWatcher(QDBusConnection::systemBus(), timer);
    TUnixSignals signals({SIGINT, SIGTERM, SIGHUP});
    QObject::connect(&signals, &TUnixSignals::Received, QCoreApplication::instance(), &QCoreApplication::quit);

    qCInfo(lcRun, "settings: %s", qUtf8Printable(state.IniFileName));
    qCInfo(lcRun, "panel: %s", qUtf8Printable(device->Name()));

    // The start sequence: ask for data, apply the slot of the moment, then tick every minute.
    window.QueryInfo(QString());
    cycle.CheckState(true);
    timer.SetEnabled(true);
    state.Started = true;

    QCoreApplication::exec();

    timer.SetEnabled(false);
    panel.Restore();
    try {
        WriteSettings(state.IniFileName, state);
    } catch (const ESettingsError& error) {
        qCCritical(lcRun, "%s", qUtf8Printable(error.Message()));
        return 1;
    }
    qCInfo(lcRun, "settings written");
    return 0;
}
