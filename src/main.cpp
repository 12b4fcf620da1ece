#include "app/daylume.h"
#include "core/app_state.h"
#include "core/paths.h"
#include "core/translation.h"
#include "core/unix_signals.h"
#include "display/sys_display.h"
#include "display/sys_display_factory.h"
#include "platform/command_line.h"
#include "platform/daylume_service.h"
#include "platform/session_lock.h"
#include "platform/single_instance.h"
#include "scripting/location_query.h"
#include "scripting/python_host.h"
#include "scripting/python_library.h"
#include "scripting/script_log.h"
#include "scripting/script_watchdog.h"
#include "taskbar/taskbar_list_factory.h"
#include "ui/application.h"
#include "ui/main_form.h"
#include "ui/resource_icons.h"

#include <QDBusConnection>

#include <QLoggingCategory>
#include <QProcessEnvironment>
#include <QSemaphore>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>

Q_LOGGING_CATEGORY(lcMain, "daylume")

namespace {

// An error that ends the program: always on standard error, and in an error box as well when
// there is a screen to show it on.
void ShowFatalError(const QString& text) {
    std::fprintf(stderr, "%s\n", qUtf8Printable(text));
    std::fflush(stderr);
    ShowErrorBoxOnScreen(text, Translate("Error"));
}

// The program while its event loop runs. The toolkit ends the process with exit() when the
// connection to the display server breaks (logout, a crashed X server); the panel and the settings
// are then still looked after, from here.
TDaylume* RunningProgram = nullptr;

void EndAfterDisplayLoss() {
    if (TDaylume* program = RunningProgram) {
        RunningProgram = nullptr;
        qCWarning(lcMain, "the program ends without its display; the panel and the settings are looked after");
        program->Destroy(TEnding::DisplayLost);
    }
}

// Qt's Wayland platform ends the process with _exit when the compositor goes away (the session
// ends, the compositor crashes), so no exit handler runs; the warning it gives just before is the
// last moment left. It comes from the platform's event thread, while the program lives on the main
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

int main(int argc, char** argv) {
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (environment.value(QStringLiteral("DISPLAY")).isEmpty() &&
        environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty() &&
        environment.value(QStringLiteral("QT_QPA_PLATFORM")).isEmpty()) {
        // No screen: the program still follows the sun, with a window nobody sees.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        std::fprintf(stderr, "daylume: no display found; running with an invisible window\n");
    }
    TApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const QString executable = QCoreApplication::applicationFilePath();
    TAppState& state = AppState();

    // The catalogs are bound first, so that even the interpreter's failure and the window's texts
    // speak the user's language.
    state.AppName = AppNameFromExecutable(executable);
    SetupTranslations(state.AppName, CatalogDirFor(executable));

    // After the toolkit has taken its own options (-platform, -style, ...) off the command line.
    const TCommandLine line = ParseCommandLine(QCoreApplication::arguments(), QStringLiteral(DAYLUME_VERSION));
    if (line.ExitCode) {
        std::FILE* out = *line.ExitCode == 0 ? stdout : stderr;
        std::fputs(qUtf8Printable(line.Output), out);
        std::fflush(out);
        return *line.ExitCode;
    }
    const std::optional<int> action = line.Action;
    const bool minimized = line.Minimized;

    // One Daylume per session: a later start hands over to the running one and ends. An "exit"
    // action with nothing running has nothing to do.
    QDBusConnection sessionBus = QDBusConnection::sessionBus();
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    switch (ClaimInstance(sessionBus, action, minimized)) {
        case TInstanceClaim::HandedOver:
            return 0;
        case TInstanceClaim::Busy:
            std::fprintf(stderr,
                         "daylume: Daylume is already running and busy; it takes this request when it is "
                         "free\n");
            return 0;
        case TInstanceClaim::NoAnswer:
            ShowFatalError(Translate("Daylume is already running, but does not answer."));
            return 1;
        case TInstanceClaim::Claimed:
            break;
    }
    if (action == TDaylumeService::ActionExit) {
        return 0;
    }
    // The bus name alone keeps nothing out where there is no session bus, or where two starts see
    // different ones: the lock in the runtime folder holds for the whole user session.
    const QString runtimeDir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    std::unique_ptr<TSessionLock> sessionLock;
    if (!runtimeDir.isEmpty()) {
        sessionLock =
            std::make_unique<TSessionLock>(runtimeDir + QLatin1Char('/') + state.AppName + QStringLiteral(".lock"));
        if (!sessionLock->Held()) {
            std::fprintf(stderr, "daylume: Daylume is already running in this session\n");
            return 0;
        }
    }
    // Offered at once, so that a start coming in while this one is still starting up gets its
    // answer; what it asks for happens from the event loop, when the window is there.
    TMainForm* window = nullptr;
    TDaylume* daylume = nullptr;
    TDaylumeService instance(
        [&window] {
            if (window != nullptr) {
                window->trayIconDblClick();
            }
        },
        [&daylume](int id) {
            if (daylume != nullptr) {
                if (const std::optional<TCommand> command = CommandForId(id)) {
                    daylume->Command(*command);
                }
            }
        });
    instance.Export(sessionBus);

    // The script host comes first: without an interpreter there is no location and no curve.
    std::unique_ptr<TPython> python;
    try {
        TPython::TOptions options;
        options.ExecutablePath = executable;
        options.Arguments = arguments;
        options.ModulePaths = ScriptModulePaths(executable, DataDirFor(executable));
        options.LibraryName = environment.value(QStringLiteral("DAYLUME_PYTHON_LIBRARY"), DefaultPythonLibraryName());
        options.CallBound = ScriptCallBound(environment);
        python = std::make_unique<TPython>(options);
    } catch (const EPythonLoadError& error) {
        qCWarning(lcScript, "%s", qUtf8Printable(error.Detail()));
        ShowFatalError(error.Message());
        ShowFatalError(Translate("Python could not be properly initialized. We must quit."));
        return 1;
    }

    // After the interpreter, so that our handlers are the ones in place: SIGINT, SIGTERM and SIGHUP
    // close the window the normal way (panel restored, settings written).
    TUnixSignals signals({SIGINT, SIGTERM, SIGHUP});
    // A script call keeps the event loop from hearing of the signal until it returns: it is
    // interrupted at once.
    signals.SetImmediateAction(&TScriptWatchdog::RequestStop);

    TSystemClock clock;
    TSystemProxySource proxy(LocationServiceUrl(environment),
                             SystemProxyHelperFor(executable, QStringLiteral(DAYLUME_INSTALL_PROXY_HELPER)));
    TDaylumeContext context;
    context.State = &state;
    context.Python = python.get();
    context.CreateDisplay = [&environment] { return CreateSysDisplay(environment); };
    context.SystemTime = &clock;
    context.Proxy = &proxy;
    context.ExecutablePath = executable;
    context.Environment = environment;
    context.StartMinimized = minimized;
    context.CreateTaskbar = [&instance](TTaskbarWindow window) {
        return CreateTaskbarList(QDBusConnection::sessionBus(), std::move(window), &instance);
    };
    context.LoadIcon = &ResourceIcon;
    context.LoadBitmap = [](const QString& name) { return ResourcePixmap(name, 16).toImage(); };
    if (!runtimeDir.isEmpty()) {
        context.StartRecordPath = runtimeDir + QLatin1Char('/') + state.AppName + QStringLiteral(".start");
    }
    {
        TDaylume program(context);
        TMainForm form(program);
        // A signal or the end of the desktop session closes the window as the user would, except
        // that nobody is there to answer a box.
        QObject::connect(&signals, &TUnixSignals::Received, &program, &TDaylume::EndFromOutside);
        QObject::connect(&app, &QGuiApplication::commitDataRequest, &program, &TDaylume::EndFromOutside);
        window = &form;
        daylume = &program;
        program.Create();
        if (program.StartsInTray()) {
            qCInfo(lcMain, "starting hidden in the tray");
        } else {
            form.show();
        }
        if (action) {
            // Started by a desktop action with no Daylume running: the action applies to this one.
            if (const std::optional<TCommand> command = CommandForId(*action)) {
                program.Command(*command);
            }
        }
        RunningProgram = &program;
        static const bool endHandlerSet = std::atexit(EndAfterDisplayLoss) == 0;
        if (!endHandlerSet) {
            qCWarning(lcMain, "cannot look after the panel should the display go away");
        }
        if (OnWayland()) {
            MessagesBeforeUs = qInstallMessageHandler(&WatchForCompositorLoss);
        }
        QApplication::exec();
        RunningProgram = nullptr;
        window = nullptr;
        daylume = nullptr;
        program.Destroy();
    }
    python.reset();
    return 0;
}
