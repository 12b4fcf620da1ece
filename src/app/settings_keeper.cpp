/*
 * Loads the settings into the shared state and writes them back. Changed arms a one-shot timer
 * that leads through WriteSoon to Write, while WriteLast stops the timer and calls Write at once.
 * Write refreshes the window's placement first and turns a thrown error into a stored problem.
 * Read has to come first, since Changed does nothing while the file name is empty.
 */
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
    // The name is needed to find the file, and the file name to read it, so these three steps keep
    // their order.
    FState.AppName = AppNameFromExecutable(executablePath);
    FState.IniFileName = IniFileNameFor(executablePath, FState.AppName, environment);
    ReadSettings(FState.IniFileName, FState);
}

void TSettingsKeeper::Changed() {
    if (!FStopped && !FState.IniFileName.isEmpty()) {
        // Starting a running timer begins its interval again: changes at 0, 400 and 900 ms give
        // one write at 1900 ms.
        FTimer->start();
    }
}

std::optional<QString> TSettingsKeeper::WriteLast() {
    // From here on Changed cannot arm the timer again, and WriteSoon would write nothing.
    FStopped = true;
    FTimer->stop();
    if (!Write()) {
        return FProblem;
    }
    return std::nullopt;
}

void TSettingsKeeper::WriteSoon() {
    if (!FStopped) {
        Write();
    }
}

bool TSettingsKeeper::Write() {
    KeepPlacement();
    try {
        WriteSettings(FState.IniFileName, FState);
    } catch (const ESettingsError& error) {
        // Said once for as long as the reason stays the same: the user may change a setting many
        // times on a full disk.
        if (error.Reason() != FReason) {
            FReason = error.Reason();
            qCWarning(lcApp,
                      "the settings are not written: %s; the file stays as it was, and the next change "
                      "tries again",
                      qUtf8Printable(FReason));
        }
        // Tested apart from the reason: a new reason under the same message is logged again but
        // emits no signal.
        if (error.Message() != FProblem) {
            FProblem = error.Message();
            Q_EMIT ProblemChanged();
        }
        return false;
    }
    // A problem still held means that the previous write failed. Both texts are cleared, so the
    // same failure later counts as new and is logged and signalled once more.
    if (!FProblem.isEmpty()) {
        qCInfo(lcApp, "the settings are written to %s again", qUtf8Printable(FState.IniFileName));
        FProblem.clear();
        FReason.clear();
        Q_EMIT ProblemChanged();
    }
    return true;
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
    // The size is taken even when the position is not known.
    FState.WindowWidth = frame.width();
    FState.WindowHeight = frame.height();
}
