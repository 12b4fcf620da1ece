#include "scripting/python_engine.h"

#include "scripting/python_library.h"
#include "scripting/script_log.h"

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

    PyObject* path = py.PySys_GetObject("path");  // borrowed
    if (path != nullptr) {
        Py_ssize_t index = 0;
        for (const QString& entry : modulePaths) {
            const QByteArray encoded = entry.toUtf8();
            PyObject* text = py.PyUnicode_FromStringAndSize(encoded.constData(), encoded.size());
            if (text == nullptr || py.PyList_Insert(path, index++, text) != 0) {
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
    return Py().PyRun_SimpleStringFlags(text.toUtf8().constData(), nullptr);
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
