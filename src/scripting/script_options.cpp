/*
 * Derives the script host's search folders and call time limit from its surroundings, falling back
 * quietly when a setting is unusable.
 */
#include "scripting/script_options.h"

#include "scripting/python_engine.h"

#include <QDir>
#include <QFileInfo>

QStringList ScriptModulePaths(const QString& executablePath, const QString& installedDataDir) {
    QStringList paths{QFileInfo(executablePath).absolutePath()};
    if (!installedDataDir.isEmpty() && QFileInfo(installedDataDir).isDir()) {
        // Cleaning turns "/opt/x/" into "/opt/x", so the plain text comparison below can spot a
        // duplicate; symlinks stay unresolved.
        const QString installed = QDir::cleanPath(QFileInfo(installedDataDir).absoluteFilePath());
        if (!paths.contains(installed)) {
            paths.append(installed);
        }
    }
    return paths;
}

std::chrono::milliseconds ScriptCallBound(const QProcessEnvironment& environment) {
    bool ok = false;
    const qlonglong ms = environment.value(QStringLiteral("DAYLUME_SCRIPT_TIMEOUT_MS")).toLongLong(&ok);
    // Unset or "5s" clears ok, and "0" fails ms > 0, so each gives the default.
    return ok && ms > 0 ? std::chrono::milliseconds(ms) : TPythonEngine::DefaultCallBound;
}
