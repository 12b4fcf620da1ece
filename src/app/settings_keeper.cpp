#include "app/settings_keeper.h"

#include "app/app_log.h"
#include "app/daylume_view.h"
#include "core/paths.h"
#include "core/settings.h"

#include <QLoggingCategory>
#include <QTimer>

TSettingsKeeper::TSettingsKeeper(TAppState& state, QObject* parent) : QObject(parent), FState(state) {
    FTimer = new QTimer(this);
    FTimer->setSingleShot(true);
    FTimer->setInterval(SaveDelayMSecs);
    connect(FTimer, &QTimer::timeout, this, &TSettingsKeeper::WriteSoon);
}

void TSettingsKeeper::Read(const QString& executablePath, const QProcessEnvironment& environment) {
    FState.AppName = AppNameFromExecutable(executablePath);
    FState.IniFileName = IniFileNameFor(executablePath, FState.AppName, environment);
    ReadSettings(FState.IniFileName, FState);
}

void TSettingsKeeper::Changed() {
    if (!FStopped && !FState.IniFileName.isEmpty()) {
        FTimer->start();
    }
}

std::optional<QString> TSettingsKeeper::WriteLast() {
    FStopped = true;
    FTimer->stop();
    KeepPlacement();
    try {
        WriteSettings(FState.IniFileName, FState);
    } catch (const ESettingsError& error) {
        return error.Message();
    }
    return std::nullopt;
}

void TSettingsKeeper::WriteSoon() {
    if (FStopped) {
        return;
    }
    KeepPlacement();
    try {
        WriteSettings(FState.IniFileName, FState);
    } catch (const ESettingsError&) {
        // The write at the end tries again, and tells the user if it fails then too.
        if (!FFailed) {
            qCWarning(lcApp, "the settings cannot be written to %s now; the end of the run tries again",
                      qUtf8Printable(FState.IniFileName));
        }
        FFailed = true;
        return;
    }
    FFailed = false;
}

void TSettingsKeeper::KeepPlacement() {
    if (FView == nullptr) {
        return;
    }
    // A window never made (the run waited in the tray) leaves the placement as it was read.
    const std::optional<QRect> made = FView->FrameGeometry();
    if (!made) {
        return;
    }
    const QRect frame = *made;
    if (FView->KnowsPosition()) {
        FState.WindowLeft = frame.x();
        FState.WindowTop = frame.y();
    }
    FState.WindowWidth = frame.width();
    FState.WindowHeight = frame.height();
}
