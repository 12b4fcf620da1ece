#include "core/app_state.h"
#include "core/paths.h"
#include "core/settings.h"
#include "core/translation.h"
#include "headless_run.h"
#include "scripting/python_host.h"
#include "scripting/python_library.h"
#include "scripting/script_log.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QProcessEnvironment>

#include <cstdio>
#include <memory>

Q_LOGGING_CATEGORY(lcMain, "daylume")

namespace {

bool HasDisplay(const QProcessEnvironment& environment) {
    return !environment.value(QStringLiteral("DISPLAY")).isEmpty() ||
           !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty() ||
           !environment.value(QStringLiteral("QT_QPA_PLATFORM")).isEmpty();
}

// An error that ends the program: always on standard error, and in an error box as well when
// there is a screen to show it on.
void ShowFatalError(const QString& text) {
    std::fprintf(stderr, "%s\n", qUtf8Printable(text));
    std::fflush(stderr);
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr &&
        QApplication::platformName() != QLatin1String("offscreen") &&
        QApplication::platformName() != QLatin1String("minimal")) {
        QMessageBox::critical(nullptr, Translate("Error"), text);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    std::unique_ptr<QCoreApplication> app;
    if (HasDisplay(environment)) {
        app = std::make_unique<QApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    const QString executable = QCoreApplication::applicationFilePath();
    TAppState& state = AppState();

    // The catalogs are bound first so that even the interpreter's failure speaks the user's language.
    state.AppName = AppNameFromExecutable(executable);
    SetupTranslations(state.AppName, CatalogDirFor(executable));

    // The script host comes first: without an interpreter there is no location and no curve.
    std::unique_ptr<TPython> python;
    try {
        TPython::TOptions options;
        options.ExecutablePath = executable;
        options.Arguments = QCoreApplication::arguments().mid(1);
        options.ModulePaths = ScriptModulePaths(executable, QStringLiteral(DAYLUME_INSTALL_DATADIR));
        options.LibraryName = environment.value(QStringLiteral("DAYLUME_PYTHON_LIBRARY"), DefaultPythonLibraryName());
        python = std::make_unique<TPython>(options);
    } catch (const EPythonLoadError& error) {
        qCWarning(lcScript, "%s", qUtf8Printable(error.Detail()));
        ShowFatalError(error.Message());
        ShowFatalError(Translate("Python could not be properly initialized. We must quit."));
        return 1;
    }
    state.Python = python.get();

    state.IniFileName = IniFileNameFor(executable, state.AppName, environment);
    ReadSettings(state.IniFileName, state);

    qCInfo(lcMain, "running without a window");
    const int exitCode = RunHeadless(state, *python, environment);
    state.Python = nullptr;
    python.reset();
    return exitCode;
}
