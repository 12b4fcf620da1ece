/*
 * Runs Python source in the embedded interpreter and compares the console lines it leaves,
 * covering the redirected streams, the host module, the module path, signals, threads and the time
 * bound on a call. The tests go through the fixture's Run, which returns the lines of that one
 * call, while the interpreter and its names persist from call to call. Settings changed on the
 * shared engine, above all the call bound, therefore have to be put back after use.
 */
#include "scripting/location_query.h"
#include "scripting/script_host.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

namespace {

using PythonHostTest = ScriptTest;

struct LineCase {
    const char* name;
    const char* source;
    // Finished lines without their line feeds; an empty list means the console stayed empty.
    QStringList console;
};

// Takes its parameter through WithParamInterface because ScriptTest already brings the test base
// class; TestWithParam would add a second one.
class PythonConsoleTest : public ScriptTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(PythonConsoleTest, ShowsWhatTheLinePrints) {
    EXPECT_EQ(Run(QString::fromUtf8(GetParam().source)), GetParam().console);
}

// Text without a line feed is held back: 'abc' followed by print('def') gives the one line
// "abcdef". Writing the number 5 shows nothing, so only the empty line of print() follows "bytes".
// Results of bare expressions are not echoed, unlike in an interactive Python session.
INSTANTIATE_TEST_SUITE_P(
    Lines, PythonConsoleTest,
    ::testing::Values(
        LineCase{"OneStreamObject", "print(sys.stdout is sys.stderr, sys.stdin is sys.stdout)", {"True True"}},
        LineCase{
            "StreamMembers", "print(sys.stdout.softspace, sys.stdout.encoding, sys.stdout.flush())", {"0 None None"}},
        LineCase{"OldStreamsKept", "print(sys.old_stdout is not sys.stdout, hasattr(sys, 'old_stdin'))", {"True True"}},
        LineCase{"Tab", "print('a\\tb')", {"a\tb"}},
        LineCase{"CarriageReturnDropped", "sys.stdout.write('x\\r\\ny\\n')", {"x", "y"}},
        LineCase{"PendingUntilLineFeed", "sys.stdout.write('abc')\nprint('def')", {"abcdef"}},
        LineCase{"BytesAndOtherObjects", "sys.stdout.write(b'bytes\\n'); sys.stdout.write(5); print()", {"bytes", ""}},
        LineCase{"UnicodeText", "print('Zürich ☀')", {"Zürich ☀"}}, LineCase{"ExpressionShowsNothing", "1 + 1", {}},
        LineCase{"EmptyLine", "", {}},
        LineCase{"ThreadOutputDropped",
                 "import threading\nt = threading.Thread(target=lambda: print('from a thread'))\nt.start(); t.join()\n"
                 "print('main')",
                 {"main"}},
        LineCase{"NamesStayForTheNextLine", "x = 41\nprint(x + 1)", {"42"}},
        LineCase{"ErrorIsATraceback",
                 "1/0",
                 {"Traceback (most recent call last):", "  File \"<string>\", line 1, in <module>",
                  "ZeroDivisionError: division by zero"}},
        LineCase{"SystemExitDoesNotEndTheProgram",
                 "import sys; sys.exit(3)",
                 {"Traceback (most recent call last):", "  File \"<string>\", line 1, in <module>", "SystemExit: 3"}},
        LineCase{"SyntaxError",
                 "print(",
                 {"  File \"<string>\", line 1", "    print(", "         ^", "SyntaxError: '(' was never closed"}}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return info.param.name; });

TEST_F(PythonHostTest, InputAsksTheHookAndRaisesEOFErrorOnAnEmptyAnswer) {
    answer = QStringLiteral("Ada");
    EXPECT_EQ(Run(QStringLiteral("print('Hello', input('name? '))")), QStringList{QStringLiteral("name? Hello Ada")});
    // An empty answer stands for the end of the input, so input() raises instead of returning an
    // empty string.
    answer.clear();
    const QStringList lines = Run(QStringLiteral("input('name? ')"));
    ASSERT_FALSE(lines.isEmpty());
    // The prompt waits for a line feed, so it opens the traceback's first line.
    EXPECT_EQ(lines.first(), QStringLiteral("name? Traceback (most recent call last):"));
    EXPECT_EQ(lines.last(), QStringLiteral("EOFError: EOF when reading a line"));
}

TEST_F(PythonHostTest, HostModuleCarriesTheExecutablesNameAndSysArgvTheCommandLine) {
    const QString name = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    EXPECT_EQ(ScriptHost().ModuleName(), name);
    // One arg call fills both places of %1. The name is used in an import statement here, so the
    // test executable's name has to be a valid Python identifier.
    EXPECT_EQ(Run(QStringLiteral("import %1 as host\nprint(host.__name__, sys.modules['%1'] is host, "
                                 "'GetBrightness' in dir(host))")
                      .arg(name)),
              QStringList{name + QStringLiteral(" True True")});
    // The path goes through PythonStringLiteral, so quotes or backslashes in it cannot break the
    // Python source.
    EXPECT_EQ(Run(QStringLiteral("print(sys.argv[1:], sys.argv[0] == %1)")
                      .arg(PythonStringLiteral(QCoreApplication::applicationFilePath()))),
              QStringList{QStringLiteral("['--first', 'second'] True")});
}

// Python takes the first match on sys.path, so with our folder last a module there cannot hide a
// library module of the same name. Neither the empty entry, "." nor the working directory may
// appear, as each would make imports depend on where the program was started.
TEST_F(PythonHostTest, ModulePathHoldsOurFoldersAfterTheLibrariesAndNoCurrentDirectory) {
    EXPECT_EQ(
        Run(QStringLiteral("import os, geoapi\n"
                           "ours = sys.path.index(os.path.dirname(geoapi.__file__))\n"
                           "print(ours == len(sys.path) - 1, sys.path.index(os.path.dirname(os.__file__)) < ours, "
                           "'' in sys.path, os.getcwd() in sys.path, '.' in sys.path)")),
        QStringList{QStringLiteral("True True False False False")});
}

TEST_F(PythonHostTest, TheInterpreterLeavesTheProcessSignalsAlone) {
    // An interpreter that installs its own handlers ignores SIGPIPE and SIGXFSZ; ours must not,
    // and must leave SIGINT and SIGTERM to the program.
    for (const int signalNumber : {SIGPIPE, SIGXFSZ}) {
        struct sigaction now = {};
        // With no new action given, sigaction only reports the current one and changes nothing.
        sigaction(signalNumber, nullptr, &now);
        EXPECT_NE(now.sa_handler, SIG_IGN) << signalNumber;
    }
}

TEST_F(PythonHostTest, OtherThreadsNeitherAskTheUserNorReachTheProgram) {
    answer = QStringLiteral("typed");
    int asked = 0;
    // Counts the questions, which shows that the thread's EOFError arises without the hook being
    // called and not from an empty answer.
    ScriptHost().GUIIO().SetInputHook([&asked] {
        ++asked;
        return QStringLiteral("typed");
    });
    // The thread is joined before the list is printed by the main thread, because output from
    // other threads is dropped.
    EXPECT_EQ(Run(QStringLiteral("import threading\n"
                                 "r = []\n"
                                 "def f():\n"
                                 "    try: r.append(input())\n"
                                 "    except EOFError: r.append('eof')\n"
                                 "    try: UpdateData(1, 2, 'x', [])\n"
                                 "    except RuntimeError: r.append('refused')\n"
                                 "t = threading.Thread(target=f); t.start(); t.join(); print(r)")),
              QStringList{QStringLiteral("['eof', 'refused']")});
    EXPECT_EQ(asked, 0);
    // The refused UpdateData must not have reached the view either, not even before it raised.
    EXPECT_TRUE(view.shown.isEmpty());
}

// Script calls under a short bound; the host's own bound is back afterwards.
class ScriptBoundTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        // Read before the short bound replaces it, so that TearDown can put the host's own value
        // back for the tests that follow.
        saved = ScriptHost().Engine().CallBound();
        ScriptHost().Engine().SetCallBound(std::chrono::milliseconds(200));
    }
    void TearDown() override {
        ScriptHost().Engine().SetCallBound(saved);
        ScriptTest::TearDown();
    }

    std::chrono::milliseconds saved{};
};

struct HangCase {
    const char* name;
    const char* source;
};

// Each source would wait or compute for an hour or for ever if nothing stopped it.
class HangingCallTest : public ScriptBoundTest, public ::testing::WithParamInterface<HangCase> {};

// Whatever the script waits in, and even when it catches the interrupt, the call ends with a
// KeyboardInterrupt and a line that says why; the next call runs untouched.
TEST_P(HangingCallTest, IsStoppedAtTheBoundAndTheNextCallRuns) {
    const QStringList lines = Run(QString::fromUtf8(GetParam().source));
    // Guards the index size() - 2 below, which would be out of range with fewer lines.
    ASSERT_GE(lines.size(), 2) << qPrintable(lines.join(u'\n'));
    EXPECT_EQ(lines[lines.size() - 2], QStringLiteral("KeyboardInterrupt")) << qPrintable(lines.join(u'\n'));
    // The 0.2 s is the fixture's bound of 200 ms.
    EXPECT_EQ(lines.last(), QStringLiteral("The script call ran longer than 0.2 s and was stopped."));
    EXPECT_EQ(Run(QStringLiteral("print('next')")), QStringList{QStringLiteral("next")});
}

// The last two sources catch KeyboardInterrupt and go on looping, so a single interrupt is not
// enough to end them. The one with a function adds a finally block, which runs on every pass and
// must not let the loop survive.
INSTANTIATE_TEST_SUITE_P(
    Hangs, HangingCallTest,
    ::testing::Values(HangCase{"Computing", "while True: pass"}, HangCase{"Sleeping", "import time\ntime.sleep(3600)"},
                      HangCase{"WaitingForAThread", "import threading\nthreading.Event().wait()"},
                      HangCase{"WaitingForASocket", "import socket\na, b = socket.socketpair()\na.recv(1)"},
                      HangCase{
                          "CatchingEveryInterrupt",
                          "import time\nwhile True:\n    try:\n        time.sleep(3600)\n    except:\n        pass"},
                      HangCase{"CatchingInAFunctionWithFinally",
                               "import time\n"
                               "def f():\n    while True:\n        try:\n            time.sleep(3600)\n"
                               "        except BaseException:\n            pass\n        finally:\n            x = 1\n"
                               "f()"}),
    [](const ::testing::TestParamInfo<HangCase>& info) { return info.param.name; });

TEST_F(ScriptBoundTest, WaitingForTheUsersAnswerDoesNotCount) {
    // The answer takes 500 ms, more than twice the bound of 200 ms, so the call can only succeed
    // if the time spent in the hook is left out.
    ScriptHost().GUIIO().SetInputHook([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        return QStringLiteral("late");
    });
    EXPECT_EQ(Run(QStringLiteral("print(input())")), QStringList{QStringLiteral("late")});
}

// Calls that end about when their bound does: an interrupt sent as the call returns must not land
// in the next call.
TEST_F(ScriptBoundTest, NoInterruptOutlivesItsCall) {
    for (int i = 0; i < 30; ++i) {
        // The bound equals the 5 ms that the script spins, so the call may finish or be
        // interrupted. Both are allowed, which is why its output is not checked; thirty rounds
        // give the race many chances to occur.
        ScriptHost().Engine().SetCallBound(std::chrono::milliseconds(5));
        Run(QStringLiteral("import time\nt = time.monotonic()\nwhile time.monotonic() - t < 0.005: pass"));
        // The follow-up call needs the normal bound; under 5 ms it could be stopped on its own
        // account and hide what is tested.
        ScriptHost().Engine().SetCallBound(saved);
        ASSERT_EQ(Run(QStringLiteral("print('next')")), QStringList{QStringLiteral("next")}) << "round " << i;
    }
}

}  // namespace
