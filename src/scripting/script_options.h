#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>

// What the program's start hands the script host from its surroundings: where scripts are looked
// for and how long one call may run (see TPython::TOptions).

// The folders the host looks for scripts in, in order: the executable's own folder (a geoapi.py
// placed there wins), then the installed data folder, when it exists and differs.
QStringList ScriptModulePaths(const QString& executablePath, const QString& installedDataDir);

// The bound on one script call: DAYLUME_SCRIPT_TIMEOUT_MS when it is a positive number of
// milliseconds, else TPythonEngine::DefaultCallBound.
std::chrono::milliseconds ScriptCallBound(const QProcessEnvironment& environment);
