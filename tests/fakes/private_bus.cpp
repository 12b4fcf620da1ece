/*
 * Runs a dbus-daemon as a child process and takes its address from the first line of its standard
 * output. Finding, starting and reading follow one another in the constructor; the first step to
 * fail leaves its reason in FWhy and no address.
 */
#include "fakes/private_bus.h"

#include <QStandardPaths>

namespace {

constexpr int WaitMs = 5000;

}  // namespace

PrivateBus::PrivateBus() {
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty()) {
        FWhy = QStringLiteral("dbus-daemon is not installed");
        return;
    }
    FInstalled = true;
    FDaemon.start(daemon,
                  {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!FDaemon.waitForStarted(WaitMs)) {
        FWhy = QStringLiteral("dbus-daemon did not start: ") + FDaemon.errorString();
        return;
    }
    // The daemon prints its address once it takes connections.
    if (!FDaemon.waitForReadyRead(WaitMs)) {
        FWhy = QStringLiteral("dbus-daemon gave no address: ") + QString::fromUtf8(FDaemon.readAllStandardError());
        return;
    }
    FAddress = QString::fromUtf8(FDaemon.readLine()).trimmed();
    if (FAddress.isEmpty()) {
        FWhy = QStringLiteral("dbus-daemon gave an empty address");
    }
}

PrivateBus::~PrivateBus() {
    if (FDaemon.state() == QProcess::NotRunning) {
        return;
    }
    // A polite end first, then SIGKILL if the daemon is still there after five seconds; the second
    // wait reaps it.
    FDaemon.terminate();
    if (!FDaemon.waitForFinished(WaitMs)) {
        FDaemon.kill();
        FDaemon.waitForFinished(WaitMs);
    }
}
