#pragma once

#include "app/daylume.h"
#include "display/sys_display.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_display_backends.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

// The parts the program is made of, as tests hand them in: a fake panel (levels 0, 10, ..., 100; a
// stand-in for a missing backlight with standInPanel), a clock standing at 10:02 on 21 June 2024, no
// proxy, no taskbar, no logind, and the settings in a temporary file. Tests reach the fakes and the
// state directly.
class TProgramFixture {
public:
    class TNoProxy final : public ProxySource {
    public:
        std::optional<QString> SystemProxy() override { return std::nullopt; }
    };

    QString SettingsFile() const { return FSettings.filePath(QStringLiteral("daylume.ini")); }

    // Puts a settings file in place before the program reads it.
    void WriteSettingsFile(const QByteArray& settings) {
        QFile file(SettingsFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(settings);
    }

    // python may be nullptr: no scripts at all.
    TDaylumeContext Context(TPython* python = nullptr) {
        TDaylumeContext context;
        context.State = &state;
        context.Python = python;
        context.CreateDisplay = [this] {
            auto display = std::make_unique<TSysDisplay>(
                std::make_unique<BorrowedLcdDevice>(lcd), std::make_unique<BorrowedPowerSource>(power),
                std::make_unique<BorrowedScreenSaverProbe>(screenSaver), std::make_unique<BorrowedGammaRamp>(ramp));
            display->SetStandInPanel(standInPanel);
            return display;
        };
        context.SystemTime = &clock;
        context.Proxy = &proxy;
        context.ExecutablePath = QStringLiteral("/opt/daylume/daylume");
        context.Environment.insert(QStringLiteral("DAYLUME_CONFIG"), SettingsFile());
        context.WatchSleep = false;
        return context;
    }

    TAppState state;
    FakeLcdDevice lcd;
    FakePowerSource power;
    FakeScreenSaverProbe screenSaver;
    FakeGammaRamp ramp;
    FakeClock clock{QDateTime(QDate(2024, 6, 21), QTime(10, 2))};
    TNoProxy proxy;
    bool standInPanel = false;  // the fake panel stands in for a missing backlight, as the factory says

private:
    QTemporaryDir FSettings;
};
