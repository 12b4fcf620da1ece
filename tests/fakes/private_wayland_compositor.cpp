/*
 * Starts sway or weston as a child process in a temporary runtime folder and finds out that it is
 * up by looking for its socket there. Both ways of starting end in WaitForSocket, which sets
 * FDisplayPath on success; any earlier failure leaves FWhy and an empty path. Questions and
 * commands go through swaymsg, run once per call against the control socket in the same folder.
 * The runtime folder must therefore stay in place as long as the compositor is used.
 */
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
    // Qt lists sockets under QDir::System, so without that flag nothing would be found. The name
    // alone is not enough: "wayland-*" also matches the lock file "wayland-0.lock" beside the
    // socket "wayland-0", which IsSocket sorts out.
    for (const QString& name : dir.entryList({pattern}, QDir::System | QDir::Files | QDir::Hidden, QDir::Name)) {
        if (IsSocket(dir.filePath(name))) {
            return dir.filePath(name);
        }
    }
    return {};
}

// Walks the tree depth first, a node before its children and tiled children before floating ones.
// A node without a text app_id, such as a workspace, adds nothing but is still searched below, so
// a window nested in several containers is found.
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

PrivateWaylandCompositor::PrivateWaylandCompositor(TKind kind) {
    if (kind == TKind::Weston) {
        StartWeston();
        return;
    }
    const QString wanted = qEnvironmentVariable("DAYLUME_TEST_SWAY", QStringLiteral("sway"));
    const QString sway = QStandardPaths::findExecutable(wanted);
    if (sway.isEmpty()) {
        FWhy = QStringLiteral("sway is not installed (looked for \"%1\")").arg(wanted);
        return;
    }
    // The swaymsg beside the chosen sway comes first, so that a sway named by DAYLUME_TEST_SWAY is
    // asked with its own tool. Having none does not stop the start: VisibleWindows() then gives an
    // empty list and Command() gives false.
    FCompositormsg = QStandardPaths::findExecutable(QStringLiteral("swaymsg"), {QFileInfo(sway).absolutePath()});
    if (FCompositormsg.isEmpty()) {
        FCompositormsg = QStandardPaths::findExecutable(QStringLiteral("swaymsg"));
    }
    if (!FRuntime.isValid()) {
        FWhy = QStringLiteral("no runtime folder for sway: ") + FRuntime.errorString();
        return;
    }
    QFile config(FRuntime.filePath(QStringLiteral("config")));
    // sizeof counts the terminating null, which must not go into the file, hence the 1 taken off.
    if (!config.open(QIODevice::WriteOnly) || config.write(Config) != qint64(sizeof Config - 1)) {
        FWhy = QStringLiteral("cannot write sway's configuration: ") + config.errorString();
        return;
    }
    // Closing writes out what QFile still buffers; sway reads the file as soon as it starts.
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
        // Prepended in reverse: "--config FILE" becomes "sway --config FILE" and then "--user sway
        // --config FILE", the arguments for unshare. As it is not told to fork, unshare turns into
        // sway within the same process, so the process ID that End() signals is sway's.
        arguments.prepend(sway);
        arguments.prepend(QStringLiteral("--user"));
    }

    // Built from nothing rather than from the test's own environment, so that no WAYLAND_DISPLAY,
    // DISPLAY or SWAYSOCK of the user's session reaches the compositor. Whatever else it needs has
    // to be inserted here.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH", QStringLiteral("/usr/bin:/bin")));
    environment.insert(QStringLiteral("HOME"), FRuntime.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), FRuntime.path());
    environment.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
    environment.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
    environment.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
    FCompositor.setProcessEnvironment(environment);
    const QString log = FRuntime.filePath(QStringLiteral("sway.log"));
    FCompositor.setStandardOutputFile(log);
    FCompositor.setStandardErrorFile(log);
    FCompositor.start(program, arguments);
    if (!FCompositor.waitForStarted(WaitMs)) {
        FWhy = QStringLiteral("sway did not start: ") + FCompositor.errorString();
        return;
    }

    WaitForSocket(QStringLiteral("sway"), log);
}

void PrivateWaylandCompositor::WaitForSocket(const QString& name, const QString& log) {
    // The socket appears once the compositor is set up; a client that connects before its first
    // turn of the event loop just waits in the queue.
    const QDeadlineTimer deadline(WaitMs);
    QString socket;
    // The socket is looked for before the process state and the deadline, so one that is there is
    // taken even when the time has just run out. On failure the compositor's log goes into FWhy,
    // since the runtime folder is removed with this object.
    while ((socket = FindSocket(FRuntime.path(), QStringLiteral("wayland-*"))).isEmpty()) {
        if (FCompositor.state() == QProcess::NotRunning || deadline.hasExpired()) {
            QFile said(log);
            said.open(QIODevice::ReadOnly);
            FWhy = QStringLiteral("headless %1 did not come up (%2): %3")
                       .arg(name,
                            FCompositor.state() == QProcess::NotRunning ? QStringLiteral("it ended")
                                                                        : QStringLiteral("no socket in time"),
                            QString::fromLocal8Bit(said.readAll()).trimmed());
            return;
        }
        // This is both the pause between two looks and the way QProcess learns that its child has
        // ended. A compositor that refuses to start is thus reported within about 10 ms instead of
        // after the full ten seconds.
        FCompositor.waitForFinished(10);
    }
    FDisplayPath = socket;
}

// FCompositormsg stays empty on this path, which is what makes VisibleWindows() and Command()
// return at once for weston.
void PrivateWaylandCompositor::StartWeston() {
    const QString wanted = qEnvironmentVariable("DAYLUME_TEST_WESTON", QStringLiteral("weston"));
    const QString weston = QStandardPaths::findExecutable(wanted);
    if (weston.isEmpty()) {
        FWhy = QStringLiteral("weston is not installed (looked for \"%1\")").arg(wanted);
        return;
    }
    if (!FRuntime.isValid()) {
        FWhy = QStringLiteral("no runtime folder for weston: ") + FRuntime.errorString();
        return;
    }
    // Unlike sway, weston runs as root too. Its keyboard and shell helpers come up with it; the
    // screen never blanks.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH", QStringLiteral("/usr/bin:/bin")));
    environment.insert(QStringLiteral("HOME"), FRuntime.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), FRuntime.path());
    FCompositor.setProcessEnvironment(environment);
    const QString log = FRuntime.filePath(QStringLiteral("weston.log"));
    FCompositor.setStandardOutputFile(log);
    FCompositor.setStandardErrorFile(log);
    // The socket's name has to match the "wayland-*" that WaitForSocket looks for. The size is
    // that of sway's output, 1280x800.
    FCompositor.start(weston, {QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--width=1280"),
                               QStringLiteral("--height=800"), QStringLiteral("--idle-time=0"),
                               QStringLiteral("--socket=wayland-0")});
    if (!FCompositor.waitForStarted(WaitMs)) {
        FWhy = QStringLiteral("weston did not start: ") + FCompositor.errorString();
        return;
    }
    WaitForSocket(QStringLiteral("weston"), log);
}

PrivateWaylandCompositor::~PrivateWaylandCompositor() {
    if (FCompositor.state() != QProcess::NotRunning) {
        // End() waits up to ten seconds for an orderly exit; SIGKILL follows if that was not
        // enough. After a test has ended the compositor itself, neither step runs.
        End(SIGTERM);
    }
    if (FCompositor.state() != QProcess::NotRunning) {
        FCompositor.kill();
        FCompositor.waitForFinished(WaitMs);
    }
}

QStringList PrivateWaylandCompositor::VisibleWindows() const {
    const QString ipc = FindSocket(FRuntime.path(), QStringLiteral("sway-ipc.*.sock"));
    if (FCompositormsg.isEmpty() || ipc.isEmpty()) {
        return {};
    }
    QProcess ask;
    ask.start(FCompositormsg, {QStringLiteral("--socket"), ipc, QStringLiteral("--type"), QStringLiteral("get_tree"),
                               QStringLiteral("--raw")});
    // A failed question looks the same as a screen without windows: both give an empty list. If
    // swaymsg hangs, the wait runs out and the destructor of ask kills it.
    if (!ask.waitForFinished(WaitMs) || ask.exitStatus() != QProcess::NormalExit || ask.exitCode() != 0) {
        return {};
    }
    QStringList appIds;
    CollectVisible(QJsonDocument::fromJson(ask.readAllStandardOutput()).object(), appIds);
    return appIds;
}

void PrivateWaylandCompositor::End(int signal) {
    // Needed before the kill below: processId() is 0 once the process has ended, and kill() with 0
    // would signal the test's whole process group.
    if (FCompositor.state() == QProcess::NotRunning) {
        return;
    }
    ::kill(static_cast<pid_t>(FCompositor.processId()), signal);
    // The wait also brings state() up to date, which Started() relies on.
    FCompositor.waitForFinished(WaitMs);
}

bool PrivateWaylandCompositor::Command(const QString& command) const {
    const QString ipc = FindSocket(FRuntime.path(), QStringLiteral("sway-ipc.*.sock"));
    if (FCompositormsg.isEmpty() || ipc.isEmpty()) {
        return false;
    }
    QProcess ask;
    // The command travels as one argument with no shell between, so brackets and blanks, as in
    // "[app_id=x] kill", need no quoting.
    ask.start(FCompositormsg, {QStringLiteral("--socket"), ipc, command});
    return ask.waitForFinished(WaitMs) && ask.exitStatus() == QProcess::NormalExit && ask.exitCode() == 0;
}
