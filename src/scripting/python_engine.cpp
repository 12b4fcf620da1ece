#include "scripting/python_engine.h"

#include "scripting/python_library.h"
#include "scripting/script_log.h"
#include "scripting/script_watchdog.h"

#include <QFileInfo>

#include <atomic>
#include <csignal>
#include <string>
#include <vector>

#include <pthread.h>

namespace {

// The watchdog reaches the interpreter's thread with this signal: its Python handler raises the
// interrupt, and its arrival ends a blocking wait (sleep, a socket, a lock) so that the handler
// runs at once. Nobody else sends it, and its default action, once the interpreter has put that
// back at its end, is to do nothing: a late one is harmless.
constexpr int InterruptSignal = SIGURG;

// Only touched on the interpreter's thread, but for gEscalate, which the watchdog sets before it
// sends the signal.
bool gCallRunning = false;
bool gTracing = false;
std::atomic<bool> gEscalate{false};

// The trace function of a script that caught the interrupt and went on: every line raises it anew,
// the lines of its except and finally clauses included, until the run has returned.
int RaiseOnEveryLine(PyObject*, PyFrameObject*, int what, PyObject*) {
    if (what != PyTrace_LINE && what != PyTrace_CALL) {
        return 0;
    }
    Py().PyErr_SetNone(*Py().PyExc_KeyboardInterrupt);
    return -1;
}

// The Python handler of InterruptSignal. A signal that comes in after its run has returned (or
// during the program's own Python code) raises nothing.
PyObject* InterruptRun(PyObject*, PyObject*) {
    const TPythonApi& py = Py();
    if (!gCallRunning) {
        return py.NewNone();
    }
    if (gEscalate.load() && !gTracing) {
        py.PyEval_SetTrace(RaiseOnEveryLine, nullptr);
        gTracing = true;
    }
    py.PyErr_SetNone(*py.PyExc_KeyboardInterrupt);
    return nullptr;
}

PyMethodDef gWatchMethods[] = {
    {"interrupt", InterruptRun, METH_VARARGS, "Interrupt the script call that runs too long."},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef gWatchModule = {
    PyModuleDef_HEAD_INIT,
    "_daylume_watch",
    "Daylume's bound on script calls.",
    -1,
    gWatchMethods,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// Runs the handlers of signals that came in since the interpreter last looked, as outside a run:
// ours raises nothing then. A script's own handler may, and that is shown like any script error.
void RunPendingSignalHandlers() {
    const bool running = gCallRunning;
    gCallRunning = false;
    if (Py().PyErr_CheckSignals() != 0) {
        PrintPythonError();
    }
    gCallRunning = running;
}

// One bounded stretch of the interpreter's thread; the one it is nested in, if any, is back when
// it ends.
struct TBoundedRun {
    TScriptWatchdog::TCall Outer;
    bool OuterRunning = false;
};

TBoundedRun BeginRun(TScriptWatchdog* watchdog, std::chrono::milliseconds bound, TScriptWatchdog::TMode mode) {
    TBoundedRun run;
    run.OuterRunning = gCallRunning;
    gCallRunning = true;
    if (watchdog != nullptr) {
        run.Outer = watchdog->Arm(bound, mode);
    }
    return run;
}

TScriptWatchdog::TStop EndRun(TScriptWatchdog* watchdog, const TBoundedRun& run) {
    const TScriptWatchdog::TStop stop =
        watchdog != nullptr ? watchdog->Disarm(run.Outer) : TScriptWatchdog::TStop::None;
    gCallRunning = false;
    return stop;
}

}  // namespace

TPythonEngine::TPythonEngine(const QString& libraryName) {
    LoadPythonLibrary(libraryName);
}

TPythonEngine::~TPythonEngine() {
    Finalize();
}

bool TPythonEngine::InstallInterrupt() {
    const TPythonApi& py = Py();
    PyObject* module = py.PyModule_Create2(&gWatchModule, PYTHON_API_VERSION);
    if (module == nullptr) {
        PrintPythonError();
        return false;
    }
    PyObject* globals = py.PyModule_GetDict(module);  // borrowed
    PyObject* result = py.PyRun_StringFlags("import _signal\n_signal.signal(_signal.SIGURG, interrupt)\n",
                                            Py_file_input, globals, globals, nullptr);
    py.Py_DecRef(module);  // the handler keeps it
    if (result == nullptr) {
        PrintPythonError();
        return false;
    }
    py.Py_DecRef(result);
    const pthread_t thread = ::pthread_self();
    FWatchdog = std::make_unique<TScriptWatchdog>(
        [thread](bool escalate) {
            gEscalate.store(escalate);
            ::pthread_kill(thread, InterruptSignal);
        },
        TScriptWatchdog::TStopRequests::Answered);
    return true;
}

void TPythonEngine::PauseBound() {
    if (FWatchdog && std::this_thread::get_id() == FThread) {
        FWatchdog->Pause();
    }
}

void TPythonEngine::ResumeBound() {
    if (FWatchdog && std::this_thread::get_id() == FThread) {
        FWatchdog->Resume();
    }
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
    FThread = std::this_thread::get_id();
    if (!InstallInterrupt()) {
        qCWarning(lcScript, "script calls cannot be interrupted: a script that never returns freezes Daylume");
    }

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
    FLastStop = TStop::None;
    if (!FInitialized) {
        return -1;
    }
    if (FWatchdog && FWatchdog->StopRequested()) {
        FLastStop = TStop::NotRun;
        return -1;
    }
    const TPythonApi& py = Py();
    PyObject* main = py.PyImport_AddModule("__main__");  // borrowed
    if (main == nullptr) {
        PrintPythonError();
        return -1;
    }
    PyObject* globals = py.PyModule_GetDict(main);  // borrowed
    const QByteArray source = text.toUtf8();

    // An interrupt meant for an earlier run that came in late.
    RunPendingSignalHandlers();
    const TBoundedRun run = BeginRun(FWatchdog.get(), FCallBound, TScriptWatchdog::TMode::Call);
    PyObject* result = py.PyRun_StringFlags(source.constData(), Py_file_input, globals, globals, nullptr);
    const TScriptWatchdog::TStop stop = EndRun(FWatchdog.get(), run);
    FLastStop = stop == TScriptWatchdog::TStop::Bound     ? TStop::Bound
                : stop == TScriptWatchdog::TStop::Request ? TStop::Closing
                                                          : TStop::None;
    if (gTracing) {
        // Before the traceback is printed: the printing is Python code too.
        py.PyEval_SetTrace(nullptr, nullptr);
        gTracing = false;
    }
    // An interrupt sent just before the end of the run must not land in the next one.
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    py.PyErr_Fetch(&type, &value, &traceback);
    RunPendingSignalHandlers();
    py.PyErr_Restore(type, value, traceback);
    gCallRunning = run.OuterRunning;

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
    // The interpreter's end waits for every thread a script started and not marked daemon, and runs
    // the script's exit handlers: bounded like a script call, so that a thread that never ends does
    // not keep the process alive. Interrupted, the end goes on without them.
    RunPendingSignalHandlers();
    const TBoundedRun run = BeginRun(FWatchdog.get(), FinalizeBound, TScriptWatchdog::TMode::Finalize);
    const int status = Py().Py_FinalizeEx();
    const TScriptWatchdog::TStop stop = EndRun(FWatchdog.get(), run);
    FWatchdog.reset();
    if (stop != TScriptWatchdog::TStop::None) {
        qCWarning(lcScript, "the interpreter did not wait any longer for the threads and exit handlers of the script");
    }
    if (status != 0) {
        qCWarning(lcScript, "the interpreter could not flush its buffered data at exit");
    }
}
