#pragma once

#include "display/sys_display.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_display_backends.h"
#include "ui/main_form.h"

#include <QTemporaryDir>

#include <memory>

// The window as the program builds it, over a fake panel (levels 0, 10, ..., 100, the panel's own
// start-up values never put back), a clock standing at 10:02 on 21 June 2024, no proxy, no taskbar,
// no logind, and its settings in a temporary file. Tests reach the fakes and the state directly.
class TFormFixture {
public:
    class NoProxy final : public ProxySource {
    public:
        std::optional<QString> SystemProxy() override { return std::nullopt; }
    };

    QString SettingsFile() const { return FSettings.filePath(QStringLiteral("daylume.ini")); }

    // Builds the window and runs its creation handler. python may be nullptr: no scripts at all.
    void CreateForm(TPython* python = nullptr) {
        TMainFormContext context;
        context.State = &state;
        context.Python = python;
        context.CreateDisplay = [this] {
            auto display = std::make_unique<TSysDisplay>(
                std::make_unique<BorrowedLcdDevice>(lcd), std::make_unique<BorrowedPowerSource>(power),
                std::make_unique<BorrowedScreenSaverProbe>(screenSaver), std::make_unique<BorrowedGammaRamp>(ramp));
            display->SetRestoreAtExit(false);
            return display;
        };
        context.SystemTime = &clock;
        context.Proxy = &proxy;
        context.ExecutablePath = QStringLiteral("/opt/daylume/daylume");
        context.Environment.insert(QStringLiteral("DAYLUME_CONFIG"), SettingsFile());
        context.WatchSleep = false;
        form = std::make_unique<TMainForm>(context);
        form->FormCreate();
    }

    TAppState state;
    FakeLcdDevice lcd;
    FakePowerSource power;
    FakeScreenSaverProbe screenSaver;
    FakeGammaRamp ramp;
    FakeClock clock{QDateTime(QDate(2024, 6, 21), QTime(10, 2))};
    NoProxy proxy;
    std::unique_ptr<TMainForm> form;

private:
    QTemporaryDir FSettings;
};
