/*
 * Brings up a headless GNOME Shell or a virtual KWin on the buses it is given, and lets a test
 * list and close windows and take screenshots there. The constructor prepares folders, connections
 * and environment, then hands over to StartGnome or StartKde; a step that fails leaves its reason
 * in FWhy, and the display path is set only when there is none. GNOME is questioned through the
 * shell's Eval, KWin through small scripts whose printed answers are read back from the shared
 * log. The destructor ends the processes first, then the services left on the buses, and drops the
 * connections last.
 */
#include "fakes/private_desktop.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QStandardPaths>
#include <QVariantMap>

#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A desktop takes longer to come up than a bare compositor: the shell loads its extensions, KWin
// its effects and screen locker.
constexpr int StartMs = 30000;
// Bounds a single D-Bus call, a process's start or end, the wait for a script's answer and the
// reading of a screenshot.
constexpr int CallMs = 5000;
// The compositor makes its socket under this name in XDG_RUNTIME_DIR, which is FRuntime. WaitUntil
// looks for it there, and kded gets the same name as WAYLAND_DISPLAY, so all of them have to
// agree.
constexpr char SocketName[] = "wayland-daylume";

constexpr char AppIndicatorUuid[] = "ubuntu-appindicators@ubuntu.com";
// The shell wants an extension's folder named like the uuid in its metadata, and the
// enabled-extensions setting lists it by the same uuid. A change here has to be made in the
// metadata below as well.
constexpr char UnsafeModeUuid[] = "unsafe-mode@daylume.test";
constexpr char UnsafeModeMetadata[] = R"({
  "uuid": "unsafe-mode@daylume.test",
  "name": "Unsafe mode for the tests",
  "description": "Lets the end-to-end tests ask the shell about its windows and take screenshots.",
  "shell-version": ["43", "44", "45", "46"]
})";
// The legacy form of an extension, which the shell of Debian 12 loads.
constexpr char UnsafeModeScript[] = R"(function init() {}
function enable() { global.context.unsafe_mode = true; }
function disable() { global.context.unsafe_mode = false; }
)";

// False for a path that is missing as well as for one that is something other than a socket, so it
// can be polled before the compositor has made anything.
bool IsSocket(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISSOCK(info.st_mode);
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The variable may hold a bare name, looked up on the PATH, or an absolute path. The result is
// empty when nothing executable is found, which the callers report as not installed.
QString Executable(const char* variable, const QString& fallback) {
    return QStandardPaths::findExecutable(qEnvironmentVariable(variable, fallback));
}

// Turns text into a JavaScript string literal with its quotes, so that a quote or backslash in it
// cannot end the string early in a script. QJsonDocument takes an array or an object, hence the
// array of one: a"b becomes ["a\"b"], and cutting the first and last character leaves "a\"b".
QString Quoted(const QString& text) {
    // A JSON string is a JavaScript string.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

}  // namespace

PrivateDesktop::PrivateDesktop(TKind kind, const QString& sessionBus, const QString& systemBus) : FKind(kind) {
    if (!FRuntime.isValid()) {
        FWhy = QStringLiteral("no runtime folder for the desktop: ") + FRuntime.errorString();
        return;
    }
    // Qt hands out an open connection again to whoever asks for its name, so the object's address
    // goes into the name to keep two desktops in one process apart.
    FConnectionName = QStringLiteral("private-desktop-%1").arg(quintptr(this));
    FBus = QDBusConnection::connectToBus(sessionBus, FConnectionName);
    FSystemBus = QDBusConnection::connectToBus(systemBus, FConnectionName + QStringLiteral("-system"));
    if (!FBus.isConnected() || !FSystemBus.isConnected()) {
        FWhy = QStringLiteral("the desktop's buses cannot be reached: ") + FBus.lastError().message() +
               FSystemBus.lastError().message();
        return;
    }
    // The same set goes to the bus, for the services it starts, and to the processes started here,
    // so that both use the same folders.
    const QProcessEnvironment environment = DesktopEnvironment(sessionBus, systemBus);
    for (const char* folder : {"home", "config", "data", "cache"}) {
        QDir(FRuntime.path()).mkpath(QString::fromLatin1(folder));
    }
    // The services the bus starts for the desktop (its accessibility bus, its settings service)
    // get the desktop's folders too, as a session's start tells its bus; else they would write
    // under the home of whoever runs the tests.
    QMap<QString, QString> activation;
    // PATH is left out, so the bus daemon goes on with its own when it starts services.
    for (const QString& name : environment.keys()) {
        if (name != u"PATH") {
            activation.insert(name, environment.value(name));
        }
    }
    QDBusMessage update = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("UpdateActivationEnvironment"));
    // QtDBus can only put a map of this type into a message once it is registered, so this has to
    // come before the call.
    qDBusRegisterMetaType<QMap<QString, QString>>();  // a{ss}
    update << QVariant::fromValue(activation);
    if (const QDBusMessage updated = FBus.call(update, QDBus::Block, CallMs);
        updated.type() != QDBusMessage::ReplyMessage) {
        FWhy = QStringLiteral("the session bus would not take the desktop's environment: ") + updated.errorMessage();
        return;
    }
    // Both processes write to one file, opened for appending so that neither overwrites the
    // other's lines. WaitUntil quotes its end when something does not come up, and RunKWinScript
    // finds its answers in it.
    const QString log = FRuntime.filePath(QStringLiteral("desktop.log"));
    FCompositor.setStandardOutputFile(log, QIODevice::Append);
    FCompositor.setStandardErrorFile(log, QIODevice::Append);
    FHelper.setStandardOutputFile(log, QIODevice::Append);
    FHelper.setStandardErrorFile(log, QIODevice::Append);
    // Each in a session of its own: once KWin's lock-screen greeter has failed a few times (it has
    // no Qt 5 Wayland platform here), SIGUSR1 goes to KWin's whole process group, which must not
    // take the test with it.
    for (QProcess* process : {&FCompositor, &FHelper}) {
        // The modifier runs in the child between fork and exec, where only async-signal-safe calls
        // are allowed; setsid is one of them.
        process->setChildProcessModifier([] { ::setsid(); });
    }
    if (kind == TKind::Gnome) {
        StartGnome(environment);
    } else {
        StartKde(environment);
    }
    if (FWhy.isEmpty()) {
        FDisplayPath = FRuntime.filePath(QLatin1String(SocketName));
    }
}

PrivateDesktop::~PrivateDesktop() {
    // The helper goes first, as it is a client of the compositor. Each process gets SIGTERM and up
    // to 5 seconds, then SIGKILL and up to 5 more. One that was never started counts as not
    // running, so this also holds after a constructor that returned early.
    for (QProcess* process : {&FHelper, &FCompositor}) {
        if (process->state() == QProcess::NotRunning) {
            continue;
        }
        process->terminate();
        if (!process->waitForFinished(CallMs)) {
            process->kill();
            process->waitForFinished(CallMs);
        }
    }
    // The constructor may have returned before the buses were connected, hence the check;
    // EndStartedServices uses the connection's interface without testing it.
    for (const QDBusConnection& bus : {FBus, FSystemBus}) {
        if (bus.isConnected()) {
            EndStartedServices(bus);
        }
    }
    // Qt closes a connection when its name is dropped and no QDBusConnection object refers to it
    // any more. The members therefore let go first, or the connections would stay open past the
    // calls below.
    FBus = QDBusConnection(QString());
    FSystemBus = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(FConnectionName);
    QDBusConnection::disconnectFromBus(FConnectionName + QStringLiteral("-system"));
}

void PrivateDesktop::EndStartedServices(const QDBusConnection& connection) {
    QDBusConnectionInterface* bus = connection.interface();
    // Asked after the desktop's own processes have ended, so that the list holds those that
    // outlived them. When the bus does not answer, nothing is signalled.
    const QDBusReply<QStringList> names = bus->registeredServiceNames();
    if (!names.isValid()) {
        return;
    }
    // With the desktop gone, whoever is still on its buses besides the test was started for it:
    // by the bus (some services detach from it at once) or by the desktop.
    for (const QString& name : names.value()) {
        if (!name.startsWith(u':')) {
            continue;  // a well-known name: its owner is listed by its unique name as well
        }
        // A client may leave between the listing and this question; the bus then answers with an
        // error and the name is passed over.
        const QDBusReply<uint> pid = bus->servicePid(name);
        // Process 0 would make kill signal the test's whole process group, and 1 is the init
        // process, so both are kept out. The test's own connections are on the list too and are
        // told apart by its pid.
        if (pid.isValid() && pid.value() > 1 && pid.value() != uint(::getpid())) {
            ::kill(pid_t(pid.value()), SIGTERM);
        }
    }
}

QProcessEnvironment PrivateDesktop::DesktopEnvironment(const QString& sessionBus, const QString& systemBus) const {
    // Starts empty instead of from the test's own environment, so a display or session variable of
    // whoever runs the tests does not reach the desktop. PATH alone is carried over, with a plain
    // default when it is unset.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH", QStringLiteral("/usr/bin:/bin")));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("HOME"), FRuntime.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), FRuntime.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), FRuntime.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), FRuntime.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), FRuntime.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"),
                       FKind == TKind::Gnome ? QStringLiteral("GNOME") : QStringLiteral("KDE"));
    // Both buses are named outright; without these a program would look for the user's session bus
    // and the machine's system bus.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), sessionBus);
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), systemBus);
    // The settings in a file of the desktop's own folder, with no settings service to start.
    environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
    return environment;
}

// A failed question counts as not owned, so a WaitUntil condition built on this simply asks again.
bool PrivateDesktop::Owned(const QString& service) const {
    const QDBusReply<bool> owned = FBus.interface()->isServiceRegistered(service);
    return owned.isValid() && owned.value();
}

// Returns true once the socket exists and ready() holds. Otherwise it leaves the reason in FWhy
// and returns false, when the compositor has ended or 30 seconds have passed. ready() is not asked
// before the socket is there. The deadline is looked at between attempts, so a ready() that blocks
// on a D-Bus call can stretch the wait beyond it. The helper's end is not watched here and shows
// up as a time-out.
bool PrivateDesktop::WaitUntil(const QString& what, const std::function<bool()>& ready) {
    const QDeadlineTimer deadline(StartMs);
    const QString socket = FRuntime.filePath(QLatin1String(SocketName));
    while (!IsSocket(socket) || !ready()) {
        if (FCompositor.state() == QProcess::NotRunning || deadline.hasExpired()) {
            FWhy = QStringLiteral("%1 did not come up (%2): %3")
                       .arg(what,
                            FCompositor.state() == QProcess::NotRunning ? QStringLiteral("it ended")
                                                                        : QStringLiteral("not ready in time"),
                            Log().right(4000).trimmed());
            return false;
        }
        // Serves as the pause between attempts, but returns early when the compositor ends. It
        // also lets QProcess notice that end: no event loop runs here, so state() would otherwise
        // stay at running.
        FCompositor.waitForFinished(50);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// GNOME

void PrivateDesktop::StartGnome(const QProcessEnvironment& environment) {
    // The shell, the tray extension and gsettings are all looked for before anything is written or
    // started, so a missing package is named as such and does not surface later as a time-out.
    const QString shell = Executable("DAYLUME_TEST_GNOME_SHELL", QStringLiteral("gnome-shell"));
    if (shell.isEmpty()) {
        FWhy = QStringLiteral("GNOME's shell is not installed (looked for \"%1\"; gnome-shell)")
                   .arg(qEnvironmentVariable("DAYLUME_TEST_GNOME_SHELL", QStringLiteral("gnome-shell")));
        return;
    }
    const QStringList extensionFolders = QStandardPaths::locateAll(
        QStandardPaths::GenericDataLocation,
        QStringLiteral("gnome-shell/extensions/") + QLatin1String(AppIndicatorUuid), QStandardPaths::LocateDirectory);
    if (extensionFolders.isEmpty()) {
        FWhy = QStringLiteral(
            "GNOME's shell has no tray without the AppIndicator extension "
            "(gnome-shell-extension-appindicator)");
        return;
    }
    const QString gsettings = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (gsettings.isEmpty()) {
        FWhy = QStringLiteral("gsettings is not installed (libglib2.0-bin), so no extension can be turned on");
        return;
    }

    // The test's own extension, in the user's extension folder.
    const QString own =
        FRuntime.filePath(QStringLiteral("data/gnome-shell/extensions/")) + QLatin1String(UnsafeModeUuid);
    // The data folder is the desktop's XDG_DATA_HOME, where the shell looks for a user's
    // extensions. Being there does not turn one on; the setting below does.
    if (!QDir().mkpath(own) || !WriteFile(own + QStringLiteral("/metadata.json"), UnsafeModeMetadata) ||
        !WriteFile(own + QStringLiteral("/extension.js"), UnsafeModeScript)) {
        FWhy = QStringLiteral("cannot write the test's extension under ") + own;
        return;
    }
    // Both extensions on, and no welcome tour over the screen.
    const QList<QStringList> settings{
        {QStringLiteral("enabled-extensions"),
         QStringLiteral("['%1', '%2']").arg(QLatin1String(AppIndicatorUuid), QLatin1String(UnsafeModeUuid))},
        {QStringLiteral("welcome-dialog-last-shown-version"), QStringLiteral("'999'")},
    };
    // Runs with the desktop's environment, so gsettings writes to the keyfile in the desktop's
    // config folder, which the shell reads when it starts; this has to be done before that. The
    // values are in GVariant's text form, which is why the strings carry quotes of their own.
    for (const QStringList& setting : settings) {
        QProcess set;
        set.setProcessEnvironment(environment);
        set.setProcessChannelMode(QProcess::MergedChannels);
        set.start(gsettings, QStringList{QStringLiteral("set"), QStringLiteral("org.gnome.shell")} + setting);
        // waitForFinished is also false when gsettings could not be started. The exit status is
        // tested before the code, because the code means nothing after a crash.
        if (!set.waitForFinished(CallMs) || set.exitStatus() != QProcess::NormalExit || set.exitCode() != 0) {
            FWhy = QStringLiteral("gsettings set org.gnome.shell %1 failed: %2")
                       .arg(setting.join(u' '), QString::fromLocal8Bit(set.readAll()));
            return;
        }
    }

    FCompositor.setProcessEnvironment(environment);
    FCompositor.start(shell, {QStringLiteral("--headless"), QStringLiteral("--wayland"), QStringLiteral("--no-x11"),
                              QStringLiteral("--virtual-monitor"), QStringLiteral("1280x800"),
                              QStringLiteral("--wayland-display"), QLatin1String(SocketName)});
    if (!FCompositor.waitForStarted(CallMs)) {
        FWhy = QStringLiteral("GNOME's shell did not start: ") + FCompositor.errorString();
        return;
    }
    // Up once its extensions are (the test's answers the shell's Eval, the AppIndicator one runs
    // the tray's watcher) and its start-up is over.
    if (!WaitUntil(QStringLiteral("Headless GNOME Shell"), [this] {
            // Until the test's extension has switched unsafe mode on, the shell refuses Eval and
            // Evaluate gives a null string. That differs from "false", so the wait goes on. The
            // answer is the JSON text of a boolean, hence the comparison with a string.
            return Owned(QStringLiteral("org.kde.StatusNotifierWatcher")) &&
                   Evaluate(QStringLiteral("Main.layoutManager._startingUp")) == u"false";
        })) {
        return;
    }
    // A session starts in the overview; a person who starts a program leaves it first.
    WaitUntil(QStringLiteral("GNOME Shell's desktop"),
              [this] { return Evaluate(QStringLiteral("Main.overview.hide(); Main.overview.visible")) == u"false"; });
}

// Runs code inside the shell and returns its result as JSON text. It works only while unsafe mode
// is on.
QString PrivateDesktop::Evaluate(const QString& code) const {
    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.gnome.Shell"), QStringLiteral("/org/gnome/Shell"),
                                       QStringLiteral("org.gnome.Shell"), QStringLiteral("Eval"));
    call << code;
    const QDBusMessage reply = FBus.call(call, QDBus::Block, CallMs);
    // Eval answers with a success flag and the result. The flag is false when the shell refuses or
    // the code throws, which the caller sees as a null string, the same as for a failed call.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2 ||
        !reply.arguments().at(0).toBool()) {
        return QString();
    }
    const QString result = reply.arguments().at(1).toString();
    // A null string is kept for failure, so a result that arrives as null is turned into an empty
    // one.
    return result.isNull() ? QStringLiteral("") : result;
}

// ---------------------------------------------------------------------------------------------
// KDE

void PrivateDesktop::StartKde(const QProcessEnvironment& environment) {
    const QString kwin = Executable("DAYLUME_TEST_KWIN", QStringLiteral("kwin_wayland"));
    if (kwin.isEmpty()) {
        FWhy = QStringLiteral("KWin is not installed (looked for \"%1\"; kwin-wayland)")
                   .arg(qEnvironmentVariable("DAYLUME_TEST_KWIN", QStringLiteral("kwin_wayland")));
        return;
    }
    const QString kded = QStandardPaths::findExecutable(QStringLiteral("kded5"));
    if (kded.isEmpty()) {
        FWhy = QStringLiteral("kded5 is not installed, so KDE has no tray watcher (kded5, plasma-workspace)");
        return;
    }
    // The binary carries a file capability (to raise its own limits) that some sandboxes refuse to
    // run; a plain copy has none and runs anywhere. It keeps its name: KWin's own platform plugin
    // loads only in a program called kwin_wayland.
    const QString copy = FRuntime.filePath(QStringLiteral("bin/kwin_wayland"));
    // QFile::copy carries the file's permissions over, so the copy can be executed. It does not
    // overwrite, but the runtime folder is new for each desktop.
    if (!QDir().mkpath(FRuntime.filePath(QStringLiteral("bin"))) || !QFile::copy(kwin, copy)) {
        FWhy = QStringLiteral("cannot copy %1 to %2").arg(kwin, copy);
        return;
    }

    QProcessEnvironment kwinEnvironment = environment;
    // KWin otherwise hands screenshots only to programs it has been told to allow, and would
    // refuse the call that Screenshot makes from the test.
    kwinEnvironment.insert(QStringLiteral("KWIN_SCREENSHOT_NO_PERMISSION_CHECKS"), QStringLiteral("1"));
    FCompositor.setProcessEnvironment(kwinEnvironment);
    // With its screen locker (no --no-lockscreen): that is what serves org.freedesktop.ScreenSaver.
    FCompositor.start(copy, {QStringLiteral("--virtual"), QStringLiteral("--width"), QStringLiteral("1280"),
                             QStringLiteral("--height"), QStringLiteral("800"), QStringLiteral("--socket"),
                             QLatin1String(SocketName)});
    if (!FCompositor.waitForStarted(CallMs)) {
        FWhy = QStringLiteral("KWin did not start: ") + FCompositor.errorString();
        return;
    }
    // KWin's own name and the screen saver's are both waited for, so a program started afterwards
    // finds the idle-inhibiting service in place.
    if (!WaitUntil(QStringLiteral("Virtual KWin"), [this] {
            return Owned(QStringLiteral("org.kde.KWin")) && Owned(QStringLiteral("org.freedesktop.ScreenSaver"));
        })) {
        return;
    }

    // The tray's watcher is a module of kded, loaded when Plasma's tray asks for it.
    QProcessEnvironment kdedEnvironment = environment;
    kdedEnvironment.insert(QStringLiteral("WAYLAND_DISPLAY"), QLatin1String(SocketName));
    kdedEnvironment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));  // it shows nothing
    FHelper.setProcessEnvironment(kdedEnvironment);
    FHelper.start(kded, {});
    // kded is started once KWin is up, since it is pointed at KWin's socket.
    if (!FHelper.waitForStarted(CallMs) ||
        !WaitUntil(QStringLiteral("kded5"), [this] { return Owned(QStringLiteral("org.kde.kded5")); })) {
        // WaitUntil has already given its reason when kded started but did not take its name; that
        // one is kept. An empty FWhy means that the process itself did not start.
        FWhy = FWhy.isEmpty() ? QStringLiteral("kded5 did not start: ") + FHelper.errorString() : FWhy;
        return;
    }
    QDBusMessage load = QDBusMessage::createMethodCall(QStringLiteral("org.kde.kded5"), QStringLiteral("/kded"),
                                                       QStringLiteral("org.kde.kded5"), QStringLiteral("loadModule"));
    load << QStringLiteral("statusnotifierwatcher");
    const QDBusReply<bool> loaded = FBus.call(load, QDBus::Block, CallMs);
    // Two different failures: an invalid reply means the call went wrong, and false means kded
    // answered but did not load the module. The message tells them apart.
    if (!loaded.isValid() || !loaded.value()) {
        FWhy = QStringLiteral("kded5 has no StatusNotifierWatcher module (plasma-workspace): ") +
               (loaded.isValid() ? QStringLiteral("it would not load") : loaded.error().message());
        return;
    }
    // The result is not needed: on failure WaitUntil sets FWhy, which the constructor looks at
    // next.
    WaitUntil(QStringLiteral("KDE's tray watcher"),
              [this] { return Owned(QStringLiteral("org.kde.StatusNotifierWatcher")); });
}

// Runs body in KWin and returns the text it passes to answer(), or a null string when the script
// could not be written or loaded or gave no answer in time. The log is the way back, so the answer
// has to fit on one line; the callers pass a number or compact JSON.
QString PrivateDesktop::RunKWinScript(const QString& body) const {
    // Earlier answers stay in the log, so each run needs a marker of its own. The colon and space
    // close the number: "daylume-test-1: " does not match a line from "daylume-test-10: ".
    const int number = ++FScripts;
    const QString plugin = QStringLiteral("daylume-test-%1").arg(number);
    const QString marker = plugin + QStringLiteral(": ");
    const QString path = FRuntime.filePath(plugin + QStringLiteral(".js"));
    // Both arguments are filled in by one arg call, so a percent sign followed by a digit inside
    // body is left as it is.
    if (!WriteFile(
            path,
            QStringLiteral("function answer(text) { print(%1 + text); }\n%2\n").arg(Quoted(marker), body).toUtf8())) {
        return QString();
    }
    QDBusMessage load =
        QDBusMessage::createMethodCall(QStringLiteral("org.kde.KWin"), QStringLiteral("/Scripting"),
                                       QStringLiteral("org.kde.kwin.Scripting"), QStringLiteral("loadScript"));
    load << path << plugin;
    const QDBusReply<int> id = FBus.call(load, QDBus::Block, CallMs);
    // KWin gives a negative number when it did not load the script. Otherwise the number is part
    // of the object path that the script is run from.
    if (!id.isValid() || id.value() < 0) {
        return QString();
    }
    // Where a loaded script is run from has moved between KWin's releases.
    for (const QString& scriptPath :
         {QStringLiteral("/Scripting/Script%1").arg(id.value()), QStringLiteral("/%1").arg(id.value())}) {
        // The first path that replies ends the search, so the script is run once. An error reply
        // means there is no such object, and the next path is tried.
        const QDBusMessage run =
            FBus.call(QDBusMessage::createMethodCall(QStringLiteral("org.kde.KWin"), scriptPath,
                                                     QStringLiteral("org.kde.kwin.Script"), QStringLiteral("run")),
                      QDBus::Block, CallMs);
        if (run.type() == QDBusMessage::ReplyMessage) {
            break;
        }
    }
    // KWin prints a script's lines to its standard error as "js: <line>".
    QString answer;
    const QDeadlineTimer deadline(CallMs);
    // Reads the whole log again every 20 ms for up to 5 seconds, since the print may reach the
    // file after the run call has returned. What follows the marker is the answer, whatever KWin
    // puts in front of it.
    while (answer.isNull() && !deadline.hasExpired()) {
        for (const QString& line : Log().split(u'\n')) {
            if (const qsizetype at = line.indexOf(marker); at >= 0) {
                answer = line.mid(at + marker.size());
                break;
            }
        }
        if (answer.isNull()) {
            ::usleep(20000);
        }
    }
    // Done whether or not an answer came, so that scripts do not pile up in KWin. It goes by the
    // plugin name, not by the number from loadScript.
    QDBusMessage unload =
        QDBusMessage::createMethodCall(QStringLiteral("org.kde.KWin"), QStringLiteral("/Scripting"),
                                       QStringLiteral("org.kde.kwin.Scripting"), QStringLiteral("unloadScript"));
    unload << plugin;
    FBus.call(unload, QDBus::Block, CallMs);
    return answer;
}

// ---------------------------------------------------------------------------------------------
// Both

QStringList PrivateDesktop::VisibleWindows() const {
    QString json;
    if (FKind == TKind::Gnome) {
        // Eval turns the array into JSON by itself, while the KWin script below has to call
        // JSON.stringify. A window without a class is listed as an empty string.
        json =
            Evaluate(QStringLiteral("global.get_window_actors().filter(a => a.visible && !a.meta_window.minimized)"
                                    ".map(a => a.meta_window.get_wm_class() || '')"));
    } else {
        json =
            RunKWinScript(QStringLiteral("var ids = []; var all = workspace.clientList();\n"
                                         "for (var i = 0; i < all.length; i++) {\n"
                                         "    if (!all[i].minimized) ids.push(all[i].resourceClass);\n"
                                         "}\n"
                                         "answer(JSON.stringify(ids));"));
    }
    QStringList appIds;
    // Text that is not a JSON array parses to an empty one, so a failed question looks the same as
    // a desktop without windows. A caller waiting for a window to vanish should keep that in mind.
    for (const QJsonValue& id : QJsonDocument::fromJson(json.toUtf8()).array()) {
        appIds << id.toString();
    }
    return appIds;
}

// Asks every window with exactly this id to close, minimized ones too, and is true when there was
// at least one. The windows are only asked: the program may take a while or stay open, so its end
// has to be waited for separately.
bool PrivateDesktop::CloseWindow(const QString& appId) const {
    QString closed;
    if (FKind == TKind::Gnome) {
        closed = Evaluate(
            QStringLiteral("(ws => { ws.forEach(w => w.delete(global.get_current_time())); return ws.length; })"
                           "(global.get_window_actors().map(a => a.meta_window)"
                           ".filter(w => w.get_wm_class() === %1))")
                .arg(Quoted(appId)));
    } else {
        closed = RunKWinScript(QStringLiteral("var n = 0; var all = workspace.clientList();\n"
                                              "for (var i = 0; i < all.length; i++) {\n"
                                              "    if (all[i].resourceClass == %1) { all[i].closeWindow(); n++; }\n"
                                              "}\n"
                                              "answer(n);")
                                   .arg(Quoted(appId)));
    }
    // Both branches answer with the number of windows asked. A null or empty answer converts to 0,
    // so a failed question gives false, as does an id with no window.
    return closed.toInt() > 0;
}

bool PrivateDesktop::Screenshot(const QString& path) const {
    if (FKind == TKind::Gnome) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.gnome.Shell.Screenshot"), QStringLiteral("/org/gnome/Shell/Screenshot"),
            QStringLiteral("org.gnome.Shell.Screenshot"), QStringLiteral("Screenshot"));
        // No pointer in the picture, no flash on the screen, and the file to write. The shell
        // writes the file itself, so path has to be one that it can reach too.
        call << false << false << path;
        const QDBusMessage reply = FBus.call(call, QDBus::Block, CallMs);
        return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
               reply.arguments().at(0).toBool() && QFile::exists(path);
    }
    // KWin writes the picture's raw pixels to a pipe, from a thread of its own once it has
    // answered with their layout.
    int fds[2];
    // Close-on-exec keeps the ends out of any process started meanwhile. A write end left open
    // anywhere would keep the reader below from seeing the end of the data; for the same reason
    // the message goes out of scope and the test's own write end is closed before reading.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return false;
    }
    QDBusMessage reply;
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.kde.KWin.ScreenShot2"), QStringLiteral("/org/kde/KWin/ScreenShot2"),
            QStringLiteral("org.kde.KWin.ScreenShot2"), QStringLiteral("CaptureWorkspace"));
        // The message holds a copy of the pipe's end until it goes.
        call << QVariantMap() << QVariant::fromValue(QDBusUnixFileDescriptor(fds[1]));
        reply = FBus.call(call, QDBus::Block, CallMs);
    }
    ::close(fds[1]);
    // An error reply leaves the map empty, so every number below is 0, the read loop is skipped
    // and the method returns false.
    const QVariantMap layout = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
                                   ? qdbus_cast<QVariantMap>(reply.arguments().at(0))
                                   : QVariantMap();
    const int width = layout.value(QStringLiteral("width")).toInt();
    const int height = layout.value(QStringLiteral("height")).toInt();
    const int stride = layout.value(QStringLiteral("stride")).toInt();
    const auto format = static_cast<QImage::Format>(layout.value(QStringLiteral("format")).toInt());
    // Rows may be padded, so the size goes by stride and not by width. For the 1280x800 screen
    // with 4 bytes a pixel and no padding, that is 5120 * 800 = 4096000 bytes. The stride is
    // widened first, so the product cannot overflow an int.
    const qsizetype size = qsizetype(stride) * height;
    QByteArray pixels;
    const QDeadlineTimer deadline(CallMs);
    pollfd readable{fds[0], POLLIN, 0};
    // The picture is far larger than a pipe's buffer, so KWin can go on writing only as this loop
    // reads; 4096000 bytes take at least 63 chunks. Each poll gets the time that is left, which
    // bounds the whole read to about 5 seconds however slowly the data comes.
    while (size > 0 && pixels.size() < size && !deadline.hasExpired() &&
           ::poll(&readable, 1, int(deadline.remainingTime())) > 0) {
        char chunk[65536];
        const ssize_t got = ::read(fds[0], chunk, sizeof chunk);
        // 0 means that every write end is closed. If that comes before the picture is complete,
        // the size check below turns it down.
        if (got <= 0) {
            break;
        }
        pixels.append(chunk, got);
    }
    ::close(fds[0]);
    // The image reads stride * height bytes straight from the buffer, so one that is too short
    // must not get that far.
    if (width <= 0 || height <= 0 || pixels.size() < size) {
        return false;
    }
    // QImage does not copy the pixels, so the buffer has to outlive it; the picture is saved
    // before either goes. The format is the number from KWin's reply, taken as a QImage::Format.
    const QImage image(reinterpret_cast<const uchar*>(pixels.constData()), width, height, stride, format);
    return image.save(path, "PNG");
}

// Gives everything both processes have written so far, or a null string while there is no file to
// open.
QString PrivateDesktop::Log() const {
    QFile file(FRuntime.filePath(QStringLiteral("desktop.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}
