/*
 * Derives the program's name and the places of its files from the executable's path, and for the
 * settings from the environment too. Candidates are tried in a fixed order, and one found relative
 * to the executable wins only if it exists on disk. Nothing is created here, and the last
 * candidate is returned unchecked, so callers may get a path that does not exist.
 */
#include "paths.h"

#include <QDir>
#include <QFileInfo>

QString AppNameFromExecutable(const QString& executablePath) {
    // Only the last extension is cut: "my.app.exe" gives "my.app".
    return QFileInfo(executablePath).completeBaseName();
}

QString IniFileNameFor(const QString& executablePath, const QString& appName, const QProcessEnvironment& environment) {
    const QString explicitFile = environment.value(QStringLiteral("DAYLUME_CONFIG"));
    if (!explicitFile.isEmpty()) {
        // A relative name is resolved against the current directory; the file need not exist yet.
        return QFileInfo(explicitFile).absoluteFilePath();
    }
    const QString fileName = appName + QStringLiteral(".ini");
    const QString beside = QFileInfo(executablePath).absoluteDir().filePath(fileName);
    if (QFileInfo(beside).isFile()) {
        return beside;
    }
    // Relative values are to be ignored, as the XDG base-directory rules say.
    QString configHome = environment.value(QStringLiteral("XDG_CONFIG_HOME"));
    if (configHome.isEmpty() || QDir::isRelativePath(configHome)) {
        configHome = environment.value(QStringLiteral("HOME"), QDir::homePath()) + QStringLiteral("/.config");
    }
    return QDir::cleanPath(configHome + QStringLiteral("/daylume/") + fileName);
}

namespace {

// The installed folder as seen from the executable (an install under another prefix than the one
// configured), else the configured one.
QString InstalledDir(const QString& executablePath, const QString& relative, const QString& configured) {
    // cleanPath folds the parent steps: /opt/x/bin with ../share/daylume gives
    // /opt/x/share/daylume.
    const QString seen = QDir::cleanPath(QFileInfo(executablePath).absoluteDir().filePath(relative));
    return QFileInfo(seen).isDir() ? seen : configured;
}

}  // namespace

QString CatalogDirFor(const QString& executablePath) {
    const QString beside = QFileInfo(executablePath).absoluteDir().filePath(QStringLiteral("locale"));
    if (QFileInfo(beside).isDir()) {
        return beside;
    }
    return InstalledDir(executablePath, QStringLiteral(DAYLUME_RELATIVE_LOCALEDIR),
                        QStringLiteral(DAYLUME_INSTALL_LOCALEDIR));
}

QString DataDirFor(const QString& executablePath) {
    return InstalledDir(executablePath, QStringLiteral(DAYLUME_RELATIVE_DATADIR),
                        QStringLiteral(DAYLUME_INSTALL_DATADIR));
}
