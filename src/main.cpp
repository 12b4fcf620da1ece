#include "core/app_state.h"
#include "core/paths.h"
#include "core/settings.h"
#include "core/translation.h"
#include "headless_run.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QProcessEnvironment>

Q_LOGGING_CATEGORY(lcMain, "daylume")

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString executable = QCoreApplication::applicationFilePath();
    TAppState& state = AppState();

    // Paths and translations.
    state.AppName = AppNameFromExecutable(executable);
    state.IniFileName = IniFileNameFor(executable, state.AppName, environment);
    SetupTranslations(state.AppName, CatalogDirFor(executable));

    ReadSettings(state.IniFileName, state);

    if (environment.value(QStringLiteral("DISPLAY")).isEmpty() &&
        environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty()) {
        qCInfo(lcMain, "no display found; running without a window");
    } else {
        qCInfo(lcMain, "running without a window");
    }
    return RunHeadless(state, executable, environment);
}
