#include "scripting/python.h"

#include "core/paths.h"
#include "core/translation.h"
#include "scripting/python_library.h"
#include "scripting/script_log.h"

#include <QFileInfo>

Q_LOGGING_CATEGORY(lcScript, "daylume.script")

namespace {

// The host whose console the interpreter's streams write to and read from, set while its
// interpreter runs. The interpreter calls the stream functions with nothing of ours, and there is
// one interpreter per process, so this one pointer is how they find it.
TPython* gHost = nullptr;

// write(message): a str is taken as it is, bytes are decoded as the user's locale does, anything
// else is ignored.
PyObject* ConsoleWrite(PyObject*, PyObject* args) {
    const TPythonApi& py = Py();
    PyObject* message = nullptr;
    if (!py.PyArg_ParseTuple(args, "O", &message)) {
        return nullptr;
    }
    if (gHost != nullptr) {
        if (PyUnicode_Check(message)) {
            if (const std::optional<QString> text = PyTextValue(message)) {
                gHost->GUIIO().Write(*text);
            } else {
                // Out of memory: the message shows nothing, and print() does not fail for it.
                py.PyErr_Clear();
            }
        } else if (PyBytes_Check(message)) {
            gHost->GUIIO().Write(QString::fromLocal8Bit(PyBytes_AS_STRING(message), PyBytes_GET_SIZE(message)));
        }
    }
    return py.NewNone();
}

// readline(): one line from the user, without its line feed; "" when the user gave none. However
// long the user takes to answer, that is not the script running too long.
PyObject* ConsoleReadLine(PyObject*, PyObject*) {
    TPython* const host = gHost;
    if (host == nullptr) {
        return NewPyText(QString());
    }
    host->Engine().PauseBound();
    const QString line = host->GUIIO().ReadLine();
    host->Engine().ResumeBound();
    return NewPyText(line);
}

PyMethodDef gConsoleMethods[] = {
    {"write", ConsoleWrite, METH_VARARGS, "Write text to Daylume's console."},
    {"readline", ConsoleReadLine, METH_VARARGS, "Ask the user for one line of text."},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef gConsoleModule = {
    PyModuleDef_HEAD_INIT,
    "_daylume_console",
    "Daylume's console streams.",
    -1,
    gConsoleMethods,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// One object for all three streams, with the members scripts and the interpreter look for. The
// streams found at start are kept in sys.old_* and put back at the end.
constexpr const char* RedirectSource = R"(
import sys

class ConsoleStream:
    softspace = 0
    encoding = None

    def write(self, message):
        _write(message)

    def readline(self, size=None):
        return _readline()

    def flush(self):
        pass

sys.old_stdin, sys.old_stdout, sys.old_stderr = sys.stdin, sys.stdout, sys.stderr
sys.stdin = sys.stdout = sys.stderr = ConsoleStream()
)";

constexpr const char* RestoreSource = R"(
import sys
for _name in ("stdin", "stdout", "stderr"):
    if hasattr(sys, "old_" + _name):
        setattr(sys, _name, getattr(sys, "old_" + _name))
)";

// Registers the module under its name so that "import <name>" finds it.
bool AddToSysModules(const char* name, PyObject* module) {
    const TPythonApi& py = Py();
    PyObject* modules = py.PyImport_GetModuleDict();  // borrowed
    if (modules == nullptr || py.PyDict_SetItemString(modules, name, module) != 0) {
        py.PyErr_Clear();
        return false;
    }
    return true;
}

// Runs source in a namespace of its own (the console module's), so that nothing it defines lands
// in __main__.
bool RunInNamespace(const char* source, PyObject* globals) {
    const TPythonApi& py = Py();
    PyObject* result = py.PyRun_StringFlags(source, Py_file_input, globals, globals, nullptr);
    if (result == nullptr) {
        PrintPythonError();
        return false;
    }
    py.Py_DecRef(result);
    return true;
}

}  // namespace

TPython::TPython(const TOptions& options) : FGUIIO(std::make_unique<TConsoleIO>()) {
    FEngine = std::make_unique<TPythonEngine>(options.LibraryName);
    FEngine->SetCallBound(options.CallBound);
    FModuleName = AppNameFromExecutable(options.ExecutablePath);
    FModuleNameUtf8 = FModuleName.toUtf8();

    QStringList argv{QFileInfo(options.ExecutablePath).absoluteFilePath()};
    argv.append(options.Arguments);
    if (!FEngine->Initialize(argv.first(), argv, options.ModulePaths)) {
        return;
    }
    gHost = this;
    RedirectStreams();
    RegisterModule();

    // The start-up lines, each on its own: a failing one (printed to a console that shows nothing
    // yet) does not keep the others from running.
    for (const QString& line : {QStringLiteral("# -*- coding: utf-8 -*-"), QStringLiteral("import sys"),
                                QStringLiteral("import os"), QStringLiteral("import ") + FModuleName,
                                QStringLiteral("from ") + FModuleName + QStringLiteral(" import *")}) {
        Run(line);
    }
}

TPython::~TPython() {
    if (FEngine->Initialized()) {
        RestoreStreams();
        if (FModule != nullptr) {
            Py().Py_DecRef(FModule);
            FModule = nullptr;
        }
        FEngine->Finalize();
    }
    gHost = nullptr;
}

int TPython::Run(const QString& text) {
    const int result = FEngine->RunString(text);
    QString said;
    switch (FEngine->LastStop()) {
        case TPythonEngine::TStop::Bound:
            said = Translate("The script call ran longer than %1 s and was stopped.")
                       .arg(QString::number(static_cast<double>(FEngine->CallBound().count()) / 1000.0));
            break;
        case TPythonEngine::TStop::Closing:
            said = Translate("The script call was stopped because Daylume is closing.");
            break;
        case TPythonEngine::TStop::NotRun:
            // The program is on its way out; the console is about to go.
            qCInfo(lcScript, "a script call was not started: Daylume is closing");
            break;
        case TPythonEngine::TStop::None:
            break;
    }
    if (!said.isEmpty()) {
        FGUIIO->Write(said + QLatin1Char('\n'));
        qCWarning(lcScript, "%s", qUtf8Printable(said));
    }
    return result;
}

void TPython::RedirectStreams() {
    const TPythonApi& py = Py();
    PyObject* module = py.PyModule_Create2(&gConsoleModule, PYTHON_API_VERSION);
    if (module == nullptr) {
        PrintPythonError();
        return;
    }
    PyObject* globals = py.PyModule_GetDict(module);  // borrowed
    // The class reaches the host functions through two names of its own module.
    if (AddToSysModules(gConsoleModule.m_name, module) &&
        RunInNamespace("from _daylume_console import write as _write, readline as _readline", globals)) {
        RunInNamespace(RedirectSource, globals);
    }
    py.Py_DecRef(module);
}

void TPython::RestoreStreams() {
    const TPythonApi& py = Py();
    PyObject* globals = py.PyDict_New();
    if (globals == nullptr) {
        py.PyErr_Clear();
        return;
    }
    RunInNamespace(RestoreSource, globals);
    py.Py_DecRef(globals);
}

void TPython::RegisterModule() {
    const TPythonApi& py = Py();
    FModuleDef = std::make_unique<PyModuleDef>(PyModuleDef{PyModuleDef_HEAD_INIT, FModuleNameUtf8.constData(), nullptr,
                                                           -1, nullptr, nullptr, nullptr, nullptr, nullptr});
    PyObject* module = py.PyModule_Create2(FModuleDef.get(), PYTHON_API_VERSION);
    if (module == nullptr) {
        PrintPythonError();
        return;
    }
    if (AddToSysModules(FModuleNameUtf8.constData(), module)) {
        FModule = module;  // our own reference: a script may drop it from sys.modules
    } else {
        qCWarning(lcScript, "the host module %s could not be registered", FModuleNameUtf8.constData());
        py.Py_DecRef(module);
    }
}
