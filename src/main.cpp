#include "app/daylume.h"
#include "core/app_state.h"
#include "core/paths.h"
#include "core/translation.h"
#include "core/unix_signals.h"
#include "display/sys_display_factory.h"
#include "platform/command_line.h"
#include "platform/daylume_service.h"
#include "platform/light_sensor.h"
#include "platform/session_activity.h"
#include "platform/session_lock.h"
#include "platform/system_location.h"
#include "scripting/python.h"
#include "scripting/script_watchdog.h"
#include "scripting/system_proxy_source.h"
#include "taskbar/taskbar_list_factory.h"
#include "ui/application.h"
#include "ui/display_loss_guard.h"
#include "ui/program_start.h"
#include "ui/resource_icons.h"
#include "ui/window_host.h"

#include <QDBusConnection>

#include <QLoggingCategory>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <csignal>
#include <memory>

Q_LOGGING_CATEGORY(lcMain, "daylume")

namespace {

// A client of a system service; nothing without a system bus.
template <class TClient>
std::unique_ptr<TClient> OnSystemBus() {
    const QDBusConnection bus = QDBusConnection::systemBus();
    return bus.isConnected() ? std::make_unique<TClient>(bus) : nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    ChooseInvisiblePlatformWithoutDisplay(environment);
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

    QDBusConnection sessionBus = QDBusConnection::sessionBus();
    const QString runtimeDir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    std::unique_ptr<TSessionLock> sessionLock;
    if (const std::optional<int> exitCode = TakeTheSession(sessionBus, line, runtimeDir, state.AppName, sessionLock)) {
        return *exitCode;
    }
    // Offered at once, so that a start coming in while this one is still starting up gets its
    // answer; what it asks for happens from the event loop, when the window is there.
    TWindowHost* window = nullptr;
    TDaylume* daylume = nullptr;
    TDaylumeService instance(
        [&window] {
            if (window != nullptr) {
                window->ShowWindow();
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
    std::unique_ptr<TPython> python = StartScriptHost(executable, QCoreApplication::arguments().mid(1), environment);
    if (!python) {
        return 1;
    }

    // After the interpreter, so that our handlers are the ones in place: SIGINT, SIGTERM and SIGHUP
    // close the window the normal way (panel restored, settings written), and so do SIGUSR1 and
    // SIGUSR2, which the program has no use for and whose default would end it on the spot. A log
    // line that cannot be written (standard error a pipe nobody reads any more) is lost, not fatal.
    std::signal(SIGPIPE, SIG_IGN);
    TUnixSignals signals({SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2});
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
    context.CreateMonitorLinks = [&environment] { return CreateMonitorLinks(environment); };
    context.CreateMonitorWatch = [&environment] { return CreateMonitorWatch(environment); };
    context.CreateSystemLocation = &OnSystemBus<TSystemLocation>;
    context.CreateLightSensor = &OnSystemBus<TLightSensor>;
    context.CreateSessionActivity = &OnSystemBus<TSessionActivity>;
    context.SystemTime = &clock;
    context.Proxy = &proxy;
    context.ExecutablePath = executable;
    context.Environment = environment;
    context.StartMinimized = line.Minimized;
    context.CreateTaskbar = [](TTaskbarWindow window) {
        return CreateTaskbarList(QDBusConnection::sessionBus(), std::move(window));
    };
    context.LoadIcon = &ResourceIcon;
    if (!runtimeDir.isEmpty()) {
        context.StartRecordPath = runtimeDir + QLatin1Char('/') + state.AppName + QStringLiteral(".start");
    }
    {
        TDaylume program(context);
        TWindowHost view(program);
        // A signal or the end of the desktop session closes the window as the user would, except
        // that nobody is there to answer a box.
        QObject::connect(&signals, &TUnixSignals::Received, &program, &TDaylume::EndFromOutside);
        QObject::connect(&app, &QGuiApplication::commitDataRequest, &program, &TDaylume::EndFromOutside);
        window = &view;
        daylume = &program;
        program.Create();
        if (program.StartsInTray()) {
            qCInfo(lcMain, "starting hidden in the tray");
        } else {
            view.Show();
        }
        if (line.Action) {
            // Started by a desktop action with no Daylume running: the action applies to this one.
            if (const std::optional<TCommand> command = CommandForId(*line.Action)) {
                program.Command(*command);
            }
        }
        const TSimulatedPanelReport report(program, environment);
        {
            const TDisplayLossGuard guard(program);
            QApplication::exec();
        }
        window = nullptr;
        daylume = nullptr;
        program.Destroy();
        report.SayTheEnd();
    }
    python.reset();
    return 0;
}
