#include "scripting/python_engine.h"

#include "scripting/python_library.h"
#include "scripting/script_log.h"

#include <QFileInfo>

#include <string>
#include <vector>

TPythonEngine::TPythonEngine(const QString& libraryName) {
    LoadPythonLibrary(libraryName);
}

TPythonEngine::~TPythonEngine() {
    Finalize();
}

bool TPythonEngine::Initialize(const QString& programPath, const QStringList& argv, const QStringList& modulePaths) {
    if (FInitialized) {
        return true;
    }
    const TPythonApi& py = Py();
    // Under the C locale the interpreter would otherwise switch LC_CTYPE to UTF-8 through the
    // environment, behind the back of the threads already running and of every child process.
    PyPreConfig preConfig;
    py.PyPreConfig_InitPythonConfig(&preConfig);
    preConfig.coerce_c_locale = 0;
    preConfig.coerce_c_locale_warn = 0;
    if (py.PyStatus_Exception(py.Py_PreInitialize(&preConfig))) {
        qCCritical(lcScript, "the interpreter could not be prepared");
        return false;
    }
    PyConfig config;
    py.PyConfig_InitPythonConfig(&config);
    // Our own signal handling stays in place; the command line is the program's, not options for
    // the interpreter; and no script directory or current directory is put on sys.path.
    config.install_signal_handlers = 0;
    config.parse_argv = 0;
    config.safe_path = 1;

    const std::wstring programName = programPath.toStdWString();
    std::vector<std::wstring> arguments;
    for (const QString& argument : argv) {
        arguments.push_back(argument.toStdWString());
    }
    std::vector<wchar_t*> argumentPointers;
    for (std::wstring& argument : arguments) {
        argumentPointers.push_back(argument.data());
    }

    PyStatus status = py.PyConfig_SetString(&config, &config.program_name, programName.c_str());
    // sys.executable names a real interpreter, so that a script starting Python in a child process
    // (subprocess, multiprocessing) does not start a second Daylume.
    const std::wstring interpreter =
        QStringLiteral("/usr/bin/python%1.%2").arg(PY_MAJOR_VERSION).arg(PY_MINOR_VERSION).toStdWString();
    if (!py.PyStatus_Exception(status) && QFileInfo::exists(QString::fromStdWString(interpreter))) {
        status = py.PyConfig_SetString(&config, &config.executable, interpreter.c_str());
    }
    if (!py.PyStatus_Exception(status)) {
        status =
            py.PyConfig_SetArgv(&config, static_cast<Py_ssize_t>(argumentPointers.size()), argumentPointers.data());
    }
    if (!py.PyStatus_Exception(status)) {
        status = py.Py_InitializeFromConfig(&config);
    }
    py.PyConfig_Clear(&config);
    if (py.PyStatus_Exception(status)) {
        qCCritical(lcScript, "the interpreter did not start: %s", status.err_msg != nullptr ? status.err_msg : "");
        return false;
    }
    FInitialized = true;

    // Our folders go last: a file in them named like a module of the standard library or an
    // installed package (json.py, urllib/) must not take that module's place. The program's folder
    // may be anyone's to write to, and so may a share/daylume beside a copy of the program.
    PyObject* path = py.PySys_GetObject("path");  // borrowed
    if (path != nullptr) {
        for (const QString& entry : modulePaths) {
            PyObject* text = NewPyText(entry);
            if (text == nullptr || py.PyList_Append(path, text) != 0) {
                py.PyErr_Clear();
            }
            if (text != nullptr) {
                py.Py_DecRef(text);
            }
        }
    }
    return true;
}

int TPythonEngine::RunString(const QString& text) {
    if (!FInitialized) {
        return -1;
    }
    const TPythonApi& py = Py();
    PyObject* main = py.PyImport_AddModule("__main__");  // borrowed
    if (main == nullptr) {
        PrintPythonError();
        return -1;
    }
    PyObject* globals = py.PyModule_GetDict(main);  // borrowed
    PyObject* result = py.PyRun_StringFlags(text.toUtf8().constData(), Py_file_input, globals, globals, nullptr);
    if (result == nullptr) {
        PrintPythonError();
        return -1;
    }
    py.Py_DecRef(result);
    return 0;
}

void TPythonEngine::Finalize() {
    if (!FInitialized) {
        return;
    }
    FInitialized = false;
    if (Py().Py_FinalizeEx() != 0) {
        qCWarning(lcScript, "the interpreter could not flush its buffered data at exit");
    }
}
