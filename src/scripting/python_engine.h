#pragma once

#include <QString>
#include <QStringList>

// The embedded interpreter: loads the library, initialises and finalises the one interpreter of
// the process, and runs source text in __main__. All calls belong to the thread that created it,
// which holds the interpreter lock for the life of the interpreter.
class TPythonEngine {
public:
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

    // Ends the interpreter; later runs do nothing. Called by the destructor too.
    void Finalize();

private:
    bool FInitialized = false;
};
