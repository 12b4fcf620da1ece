/*
 * Runs Xvfb as a child process and reads the display number it chose from its standard output.
 * DisplayName() is filled in as the last step, so a failure on the way leaves it empty and a
 * reason in FWhy.
 */
#include "fakes/private_x_server.h"

#include <QDeadlineTimer>
#include <QStandardPaths>

namespace {

constexpr int WaitMs = 10000;

}  // namespace

PrivateXServer::PrivateXServer(const QStringList& extraArgs) {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) {
        FWhy = QStringLiteral("Xvfb is not installed");
        return;
    }
    FInstalled = true;
    FServer.start(xvfb, QStringList{QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                    QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                                    QStringLiteral("320x240x24")} +
                            extraArgs);
    if (!FServer.waitForStarted(WaitMs)) {
        FWhy = QStringLiteral("Xvfb did not start: ") + FServer.errorString();
        return;
    }
    // The server writes its display number once it accepts connections.
    const QDeadlineTimer deadline(WaitMs);
    // Output may arrive in pieces, so the loop goes on until a whole line is there; half of "12"
    // would name another display. All turns share one deadline of ten seconds.
    while (!FServer.canReadLine()) {
        if (deadline.hasExpired() || !FServer.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            FWhy = QStringLiteral("Xvfb gave no display number: ") +
                   QString::fromLocal8Bit(FServer.readAllStandardError());
            return;
        }
    }
    // "99" and its line break become ":99".
    FDisplayName = QStringLiteral(":") + QString::fromLatin1(FServer.readLine()).trimmed();
}

PrivateXServer::~PrivateXServer() {
    if (FServer.state() == QProcess::NotRunning) {
        return;
    }
    FServer.terminate();
    if (!FServer.waitForFinished(WaitMs)) {
        FServer.kill();
        FServer.waitForFinished(WaitMs);
    }
}

void PrivateXServer::Kill() {
    // FDisplayName keeps its value; Started() turns false through the process state, which the
    // wait updates.
    FServer.kill();
    FServer.waitForFinished(WaitMs);
}
