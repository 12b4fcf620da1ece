#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <thread>

class TScriptWatchdog;

// The embedded interpreter: loads the library, initialises and finalises the one interpreter of
// the process, and runs source text in __main__. All calls belong to the thread that created it,
// which holds the interpreter lock for the life of the interpreter.
//
// Every run is bounded (SetCallBound): a run that goes on past its bound, or during which the
// program is asked to end (TScriptWatchdog::RequestStop), gets a KeyboardInterrupt; if the script
// catches it and goes on, it gets another one every second, now raised at every line it reaches,
// until the run returns. Nothing is raised once a run has returned. After a stop request no run
// starts at all.
class TPythonEngine {
public:
    // How the last RunString ended, beyond its result.
    enum class TStop {
        None,     // it returned by itself (or never started: not initialised)
        Bound,    // it ran past the bound and was interrupted
        Closing,  // the program is ending: it was interrupted
        NotRun,   // the program is ending: it did not start
    };

    static constexpr std::chrono::milliseconds DefaultCallBound{30000};
    // How long the interpreter's end waits for threads a script left running (and for its exit
    // handlers) before it goes on without them.
    static constexpr std::chrono::milliseconds FinalizeBound{3000};

    // Loads the library (see LoadPythonLibrary); throws EPythonLoadError.
    explicit TPythonEngine(const QString& libraryName);
    ~TPythonEngine();
    TPythonEngine(const TPythonEngine&) = delete;
    TPythonEngine& operator=(const TPythonEngine&) = delete;

    // Starts the interpreter with the program's path as its name and argv as sys.argv (argv[0] is
    // the program's path; nothing is parsed as interpreter options). The interpreter leaves the
    // process's signals alone and honours the usual PYTHON* variables. modulePaths are put last
    // on sys.path, in order, after the standard library and the installed packages; the current
    // directory is never added. False when the interpreter
    // could not start (logged).
    bool Initialize(const QString& programPath, const QStringList& argv, const QStringList& modulePaths);
    bool Initialized() const { return FInitialized; }

    // Runs the text as statements in __main__. A Python error prints its traceback to sys.stderr;
    // the result is then -1, else 0. Does nothing (-1) before Initialize.
    int RunString(const QString& text);
    TStop LastStop() const { return FLastStop; }

    void SetCallBound(std::chrono::milliseconds bound) { FCallBound = bound; }
    std::chrono::milliseconds CallBound() const { return FCallBound; }

    // The running script waits for the user's answer: that time does not count towards the bound.
    // Called from another thread than the interpreter's, they do nothing.
    void PauseBound();
    void ResumeBound();

    // Ends the interpreter, within about FinalizeBound whatever the script left running; later
    // runs do nothing. Called by the destructor too.
    void Finalize();

private:
    bool InstallInterrupt();

    bool FInitialized = false;
    std::chrono::milliseconds FCallBound = DefaultCallBound;
    TStop FLastStop = TStop::None;
    std::thread::id FThread;
    std::unique_ptr<TScriptWatchdog> FWatchdog;
};
