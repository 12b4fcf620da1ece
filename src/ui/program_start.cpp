/*
 * Settles the early questions of a start: which Qt platform to use, whether this process may own
 * the session, and whether the Python interpreter loads. The steps report through an exit code or
 * a null pointer and leave ending the process to the caller. The platform choice must come before
 * the QGuiApplication is constructed, since Qt reads the variable there. The report on a simulated
 * panel keeps only a flag and a file path for its closing line.
 */
#include "ui/program_start.h"

#include "app/daylume.h"
#include "app/start_summary.h"
#include "core/paths.h"
#include "core/translation.h"
#include "display/simulated/simulated_lcd_device.h"
#include "display/sys_display.h"
#include "display/sys_display_factory.h"
#include "platform/command_line.h"
#include "platform/daylume_service.h"
#include "platform/session_lock.h"
#include "platform/single_instance.h"
#include "scripting/location_query.h"
#include "scripting/python.h"
#include "scripting/python_library.h"
#include "scripting/script_log.h"
#include "scripting/script_options.h"
#include "ui/application.h"

#include <QDBusConnection>
#include <QGuiApplication>

#include <cstdio>

void ShowFatalError(const QString& text) {
    std::fprintf(stderr, "%s\n", qUtf8Printable(text));
    // Flushed before the box is requested, so the text is out whatever becomes of the box.
    std::fflush(stderr);
    ShowErrorBoxOnScreen(text, Translate("Error"));
}

void ChooseInvisiblePlatformWithoutDisplay(const QProcessEnvironment& environment) {
    // An unset variable and an empty one count the same here. A platform already chosen in
    // QT_QPA_PLATFORM is kept, even without a display.
    if (environment.value(QStringLiteral("DISPLAY")).isEmpty() &&
        environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty() &&
        environment.value(QStringLiteral("QT_QPA_PLATFORM")).isEmpty()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        std::fprintf(stderr, "daylume: no display found; running with an invisible window\n");
    }
}

std::optional<int> TakeTheSession(QDBusConnection& bus, const TCommandLine& line, const QString& runtimeDir,
                                  const QString& appName, std::unique_ptr<TSessionLock>& lock) {
    switch (ClaimInstance(bus, line.Action, line.Minimized)) {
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
    // An exit request that gets this far was taken by no other instance, so the start ends with
    // success before the session lock is made.
    if (line.Action == TDaylumeService::ActionExit) {
        return 0;
    }
    if (!runtimeDir.isEmpty()) {
        lock = std::make_unique<TSessionLock>(runtimeDir + QLatin1Char('/') + appName + QStringLiteral(".lock"));
        // The pointer is filled even when the lock is not held, so callers must go by the return
        // value.
        if (!lock->Held()) {
            std::fprintf(stderr, "daylume: Daylume is already running in this session\n");
            return 0;
        }
    }
    return std::nullopt;
}

std::unique_ptr<TPython> StartScriptHost(const QString& executable, const QStringList& arguments,
                                         const QProcessEnvironment& environment) {
    try {
        TPython::TOptions options;
        options.ExecutablePath = executable;
        options.Arguments = arguments;
        options.ModulePaths = ScriptModulePaths(executable, DataDirFor(executable));
        // The default name applies only while the variable is unset; one set to an empty string is
        // passed on as it is.
        options.LibraryName = environment.value(QStringLiteral("DAYLUME_PYTHON_LIBRARY"), DefaultPythonLibraryName());
        options.CallBound = ScriptCallBound(environment);
        return std::make_unique<TPython>(options);
    } catch (const EPythonLoadError& error) {
        // The detail goes to the log alone; the user gets the error's message first, then its
        // consequence. Other exception types pass through to the caller.
        qCWarning(lcScript, "%s", qUtf8Printable(error.Detail()));
        ShowFatalError(error.Message());
        ShowFatalError(Translate("Python could not be properly initialized. We must quit."));
        return nullptr;
    }
}

TSimulatedPanelReport::TSimulatedPanelReport(const TDaylume& program, const QProcessEnvironment& environment) {
    const TSysDisplay* panel = program.Display();
    FSimulated = panel != nullptr && panel->DeviceName() == u"simulated";
    if (!FSimulated) {
        return;
    }
    FStateFile = SimulatedPanelStateFile(environment);
    // The offscreen platform is tested first, so a start meant for the tray still counts as
    // NoDisplay there.
    const TWindowPlace place = QGuiApplication::platformName() == u"offscreen" ? TWindowPlace::NoDisplay
                               : program.StartsInTray()                        ? TWindowPlace::InTray
                                                                               : TWindowPlace::Shown;
    const TSimulatedPanel facts{FStateFile, panel->StandInPanel(), program.PanelBrightness(),
                                panel->StartupBrightness().ucACBrightness, program.AwaitsPlace()};
    for (const QString& line : StartSummary(program.State(), facts, QDateTime::currentDateTime(), place)) {
        std::printf("%s\n", qUtf8Printable(line));
    }
    std::fflush(stdout);
}

// Opens a device of its own from the kept path, so it does not need the program object any more. A
// failed query prints nothing.
void TSimulatedPanelReport::SayTheEnd() const {
    if (!FSimulated) {
        return;
    }
    // What the file holds now, read as the panel reads it, not what was asked of it.
    TBRIGHTNESS shown{};
    if (TSimulatedLcdDevice(FStateFile).QueryDisplayBrightness(shown)) {
        std::printf("%s\n", qUtf8Printable(EndSummary(shown.ucACBrightness, FStateFile)));
        std::fflush(stdout);
    }
}
