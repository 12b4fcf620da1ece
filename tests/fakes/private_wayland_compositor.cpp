#include "fakes/private_wayland_compositor.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <csignal>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

constexpr int WaitMs = 10000;

// One output of a laptop's size, and no X server beside the compositor: none is installed, and
// the program under test speaks Wayland.
constexpr char Config[] =
    "xwayland disable\n"
    "output HEADLESS-1 resolution 1280x800\n";

bool IsSocket(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// The first socket in folder whose name matches pattern; empty when there is none yet.
QString FindSocket(const QString& folder, const QString& pattern) {
    const QDir dir(folder);
    for (const QString& name : dir.entryList({pattern}, QDir::System | QDir::Files | QDir::Hidden, QDir::Name)) {
        if (IsSocket(dir.filePath(name))) {
            return dir.filePath(name);
        }
    }
    return {};
}

void CollectVisible(const QJsonObject& node, QStringList& appIds) {
    if (node.value(QStringLiteral("visible")).toBool() && node.value(QStringLiteral("app_id")).isString()) {
        appIds << node.value(QStringLiteral("app_id")).toString();
    }
    for (const char* children : {"nodes", "floating_nodes"}) {
        for (const QJsonValue& child : node.value(QLatin1String(children)).toArray()) {
            CollectVisible(child.toObject(), appIds);
        }
    }
}

}  // namespace

PrivateWaylandCompositor::PrivateWaylandCompositor() {
    const QString wanted = qEnvironmentVariable("DAYLUME_TEST_SWAY", QStringLiteral("sway"));
    const QString sway = QStandardPaths::findExecutable(wanted);
    if (sway.isEmpty()) {
        FWhy = QStringLiteral("sway is not installed (looked for \"%1\")").arg(wanted);
        return;
    }
    FSwaymsg = QStandardPaths::findExecutable(QStringLiteral("swaymsg"), {QFileInfo(sway).absolutePath()});
    if (FSwaymsg.isEmpty()) {
        FSwaymsg = QStandardPaths::findExecutable(QStringLiteral("swaymsg"));
    }
    if (!FRuntime.isValid()) {
        FWhy = QStringLiteral("no runtime folder for sway: ") + FRuntime.errorString();
        return;
    }
    QFile config(FRuntime.filePath(QStringLiteral("config")));
    if (!config.open(QIODevice::WriteOnly) || config.write(Config) != qint64(sizeof Config - 1)) {
        FWhy = QStringLiteral("cannot write sway's configuration: ") + config.errorString();
        return;
    }
    config.close();

    QString program = sway;
    QStringList arguments{QStringLiteral("--config"), config.fileName()};
    if (::geteuid() == 0) {
        // sway will not run as root: it insists on dropping rights it could not take back. In a
        // user namespace of its own it is an unprivileged user there, while what it creates in the
        // runtime folder still belongs to us outside.
        program = QStandardPaths::findExecutable(QStringLiteral("unshare"));
        if (program.isEmpty()) {
            FWhy = QStringLiteral(
                "sway does not run as root, and unshare (util-linux) is not installed to run it as "
                "an unprivileged user");
            return;
        }
        arguments.prepend(sway);
        arguments.prepend(QStringLiteral("--user"));
    }

    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH", QStringLiteral("/usr/bin:/bin")));
    environment.insert(QStringLiteral("HOME"), FRuntime.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), FRuntime.path());
    environment.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
    environment.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
    environment.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
    FSway.setProcessEnvironment(environment);
    const QString log = FRuntime.filePath(QStringLiteral("sway.log"));
    FSway.setStandardOutputFile(log);
    FSway.setStandardErrorFile(log);
    FSway.start(program, arguments);
    if (!FSway.waitForStarted(WaitMs)) {
        FWhy = QStringLiteral("sway did not start: ") + FSway.errorString();
        return;
    }

    // The socket appears once the compositor is set up; a client that connects before its first
    // turn of the event loop just waits in the queue.
    const QDeadlineTimer deadline(WaitMs);
    QString socket;
    while ((socket = FindSocket(FRuntime.path(), QStringLiteral("wayland-*"))).isEmpty()) {
        if (FSway.state() == QProcess::NotRunning || deadline.hasExpired()) {
            QFile said(log);
            said.open(QIODevice::ReadOnly);
            FWhy = QStringLiteral("headless sway did not come up (%1): %2")
                       .arg(FSway.state() == QProcess::NotRunning ? QStringLiteral("it ended")
                                                                  : QStringLiteral("no socket in time"),
                            QString::fromLocal8Bit(said.readAll()).trimmed());
            return;
        }
        FSway.waitForFinished(10);
    }
    FDisplayPath = socket;
}

PrivateWaylandCompositor::~PrivateWaylandCompositor() {
    if (FSway.state() != QProcess::NotRunning) {
        End(SIGTERM);
    }
    if (FSway.state() != QProcess::NotRunning) {
        FSway.kill();
        FSway.waitForFinished(WaitMs);
    }
}

QStringList PrivateWaylandCompositor::VisibleWindows() const {
    const QString ipc = FindSocket(FRuntime.path(), QStringLiteral("sway-ipc.*.sock"));
    if (FSwaymsg.isEmpty() || ipc.isEmpty()) {
        return {};
    }
    QProcess ask;
    ask.start(FSwaymsg, {QStringLiteral("--socket"), ipc, QStringLiteral("--type"), QStringLiteral("get_tree"),
                         QStringLiteral("--raw")});
    if (!ask.waitForFinished(WaitMs) || ask.exitStatus() != QProcess::NormalExit || ask.exitCode() != 0) {
        return {};
    }
    QStringList appIds;
    CollectVisible(QJsonDocument::fromJson(ask.readAllStandardOutput()).object(), appIds);
    return appIds;
}

void PrivateWaylandCompositor::End(int signal) {
    if (FSway.state() == QProcess::NotRunning) {
        return;
    }
    ::kill(static_cast<pid_t>(FSway.processId()), signal);
    FSway.waitForFinished(WaitMs);
}

bool PrivateWaylandCompositor::Command(const QString& command) const {
    const QString ipc = FindSocket(FRuntime.path(), QStringLiteral("sway-ipc.*.sock"));
    if (FSwaymsg.isEmpty() || ipc.isEmpty()) {
        return false;
    }
    QProcess ask;
    ask.start(FSwaymsg, {QStringLiteral("--socket"), ipc, command});
    return ask.waitForFinished(WaitMs) && ask.exitStatus() == QProcess::NormalExit && ask.exitCode() == 0;
}
