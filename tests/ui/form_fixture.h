#pragma once

#include "app/daylume.h"
#include "display/sys_display.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_display_backends.h"
#include "ui/main_form.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// The program and its window as main builds them, over a fake panel (levels 0, 10, ..., 100, the
// panel's own start-up values never put back), a clock standing at 10:02 on 21 June 2024, no proxy,
// no taskbar, no logind, and its settings in a temporary file. Tests reach the fakes and the state
// directly, and the window's controls by their names.
class TFormFixture {
public:
    class NoProxy final : public ProxySource {
    public:
        std::optional<QString> SystemProxy() override { return std::nullopt; }
    };

    ~TFormFixture() {
        form.reset();
        app.reset();
    }

    QString SettingsFile() const { return FSettings.filePath(QStringLiteral("daylume.ini")); }

    // Builds the program and its window and runs the creation. python may be nullptr: no scripts.
    void CreateForm(TPython* python = nullptr) {
        TDaylumeContext context;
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
        app = std::make_unique<TDaylume>(context);
        form = std::make_unique<TMainForm>(*app);
        app->Create();
    }

    // The window's control (or tray action) of that name.
    template <typename T = QWidget>
    T* Control(const char* name) const {
        T* control = form->findChild<T*>(QLatin1String(name));
        EXPECT_NE(control, nullptr) << "no control " << name;
        return control;
    }

    TAppState state;
    FakeLcdDevice lcd;
    FakePowerSource power;
    FakeScreenSaverProbe screenSaver;
    FakeGammaRamp ramp;
    FakeClock clock{QDateTime(QDate(2024, 6, 21), QTime(10, 2))};
    NoProxy proxy;
    std::unique_ptr<TDaylume> app;
    std::unique_ptr<TMainForm> form;

private:
    QTemporaryDir FSettings;
};
