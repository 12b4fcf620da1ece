#pragma once

#include "scripting/console_io.h"
#include "scripting/python_engine.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

struct _object;
using PyObject = _object;
struct PyModuleDef;

// The script host: the program's one interpreter, its console streams and the host module named
// after the executable, into which the script functions go. It is created before the window and
// destroyed after it; the interpreter is finalised then, with the streams found at start put back.
class TPython {
public:
    struct TOptions {
        QString ExecutablePath;   // the running program; names the host module
        QStringList Arguments;    // sys.argv after the program's path
        QStringList ModulePaths;  // put last on sys.path, in order
        QString LibraryName;      // the interpreter library to load
        // How long one script call may run before it is interrupted.
        std::chrono::milliseconds CallBound = TPythonEngine::DefaultCallBound;
    };

    // Loads and starts the interpreter, redirects its streams to GUIIO, registers the host module
    // and runs the start-up lines. Throws EPythonLoadError when the library cannot be used; a
    // failure after that (an interpreter that does not start, a start-up line that fails) is
    // logged and the host carries on with what it reached.
    explicit TPython(const TOptions& options);
    ~TPython();
    TPython(const TPython&) = delete;
    TPython& operator=(const TPython&) = delete;

    TConsoleIO& GUIIO() { return *FGUIIO; }
    TPythonEngine& Engine() { return *FEngine; }
    // The host module, or nullptr when the interpreter did not start. The host holds a reference.
    PyObject* Module() const { return FModule; }
    // The host module's Python name: the executable's base name.
    const QString& ModuleName() const { return FModuleName; }

    // Whether the script functions have been added to the host module (they are added once).
    bool FunctionsAdded() const { return FFunctionsAdded; }
    void SetFunctionsAdded() { FFunctionsAdded = true; }

    // Runs source text in __main__ (see TPythonEngine::RunString). A run that had to be
    // interrupted says so on the console and in the log.
    int Run(const QString& text);

private:
    void RedirectStreams();
    void RestoreStreams();
    void RegisterModule();

    std::unique_ptr<TConsoleIO> FGUIIO;
    std::unique_ptr<TPythonEngine> FEngine;
    QString FModuleName;
    QByteArray FModuleNameUtf8;  // the module definition points into it
    std::unique_ptr<PyModuleDef> FModuleDef;
    PyObject* FModule = nullptr;
    bool FFunctionsAdded = false;
};
