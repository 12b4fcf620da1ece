#pragma once

#include <QProcessEnvironment>
#include <QString>

// The executable's file name without folder and extension: the program's name for its settings
// file, its message catalogs and its script module.
QString AppNameFromExecutable(const QString& executablePath);

// Where the settings live. DAYLUME_CONFIG names the file outright. Otherwise a settings file
// already lying beside the executable (<folder>/<AppName>.ini, a portable install) is used, and
// failing that $XDG_CONFIG_HOME/daylume/<AppName>.ini, with ~/.config for an unset or relative
// XDG_CONFIG_HOME.
QString IniFileNameFor(const QString& executablePath, const QString& appName, const QProcessEnvironment& environment);

// The message catalogs: the "locale" folder beside the executable when there is one (a build tree
// or a portable install), otherwise the installed catalogs.
QString CatalogDirFor(const QString& executablePath);

// The installed data folder (share/daylume): the one beside the installed executable's prefix
// when it exists, else the configured one. The location script is looked for there after the
// executable's own folder.
QString DataDirFor(const QString& executablePath);
