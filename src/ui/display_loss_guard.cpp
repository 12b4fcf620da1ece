#include "ui/display_loss_guard.h"

#include "app/daylume.h"
#include "ui/application.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QSemaphore>
#include <QThread>

#include <cstdlib>

// The same category as the program entry's: these are its last words.
Q_LOGGING_CATEGORY(lcEnd, "daylume")

namespace {

// The program while its event loop runs.
TDaylume* RunningProgram = nullptr;

void EndAfterDisplayLoss() {
    if (TDaylume* program = RunningProgram) {
        RunningProgram = nullptr;
        qCWarning(lcEnd, "the program ends without its display; the panel and the settings are looked after");
        program->Destroy(TEnding::DisplayLost);
    }
}

// The Wayland platform's warning comes from its event thread, while the program lives on the main
// thread: the ending is handed to the main thread, and the event thread waits for it a little (the
// main thread may itself be stuck on the broken connection, or in a script call).
QtMessageHandler MessagesBeforeUs = nullptr;
constexpr int CompositorLossWaitMSecs = 2000;

bool TellsOfCompositorLoss(const QString& message) {
    return message.startsWith(QLatin1String("The Wayland connection broke")) ||
           message.startsWith(QLatin1String("The Wayland connection experienced a fatal error"));
}

void WatchForCompositorLoss(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (MessagesBeforeUs != nullptr) {
        MessagesBeforeUs(type, context, message);
    }
    if (type != QtWarningMsg || !TellsOfCompositorLoss(message) || QCoreApplication::instance() == nullptr) {
        return;
    }
    if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
        EndAfterDisplayLoss();
        return;
    }
    static QSemaphore ended;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
            EndAfterDisplayLoss();
            ended.release();
        },
        Qt::QueuedConnection);
    ended.tryAcquire(1, CompositorLossWaitMSecs);
}

}  // namespace

TDisplayLossGuard::TDisplayLossGuard(TDaylume& program) {
    RunningProgram = &program;
    static const bool endHandlerSet = std::atexit(EndAfterDisplayLoss) == 0;
    if (!endHandlerSet) {
        qCWarning(lcEnd, "cannot look after the panel should the display go away");
    }
    if (OnWayland() && MessagesBeforeUs == nullptr) {
        MessagesBeforeUs = qInstallMessageHandler(&WatchForCompositorLoss);
    }
}

TDisplayLossGuard::~TDisplayLossGuard() {
    RunningProgram = nullptr;
}
