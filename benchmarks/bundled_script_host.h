#pragma once

#include "scripting/python.h"
#include "scripting/python_library.h"

#include <QCoreApplication>
#include <QString>

#include <cstdio>
#include <memory>

// The interpreter with the bundled location script importable from the source tree, as the
// benchmarks that ask the script for a curve use it; nothing (and the reason on standard error)
// when the interpreter cannot be loaded. Made after the application object.
inline std::unique_ptr<TPython> StartBundledScriptHost() {
    TPython::TOptions options;
    options.ExecutablePath = QCoreApplication::applicationFilePath();
    options.ModulePaths = {QStringLiteral(DAYLUME_RESOURCES_DIR)};
    options.LibraryName = DefaultPythonLibraryName();
    try {
        return std::make_unique<TPython>(options);
    } catch (const EPythonLoadError& error) {
        std::fprintf(stderr, "no interpreter: %s\n", error.what());
        return nullptr;
    }
}
