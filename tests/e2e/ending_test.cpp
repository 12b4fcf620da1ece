// End-to-end runs of the ways the program can end badly: the display goes away, the process is
// killed, a second start comes while the first is busy or without a session bus, a signal arrives
// while a script waits for input. The user's brightness and settings must survive each.
#include "e2e/program_run.h"
#include "fakes/private_bus.h"
#include "fakes/private_x_server.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The start-up record a running program keeps in its runtime folder (the test's folder).

// The stand-in script with a step before the query: setup runs first in QueryInfo.
QByteArray ScriptWith(const char* setup) {
    QByteArray script(Script);
    const QByteArray head = "def QueryInfo(**kwargs):\n";
    script.replace(head, head + setup);
    return "import os, time\n" + script;
}

class ProgramEndingTest : public ProgramRunTest {};

// A settings path that is a pipe nobody writes held the start before the event loop, where no
// signal could end it: the program now starts on the defaults, follows the curve and ends cleanly.
TEST_F(ProgramEndingTest, ASettingsPathThatIsAPipeDoesNotHoldTheStart) {
    ASSERT_TRUE(QDir().mkpath(Path("settings")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(Path("settings/daylume.ini")).constData(), 0600), 0);
    QProcess process;
    Start(process, Environment());
    EXPECT_TRUE(WaitFor(process, [this] { return Panel() == PanelOnCurve; }))
        << Panel().constData() << qPrintable(Log());
    EXPECT_EQ(Stop(process), 0) << qPrintable(Log());
    EXPECT_EQ(Panel(), PanelAtStart);
    EXPECT_TRUE(Log().contains(QStringLiteral("as settings: it is no regular file"))) << qPrintable(Log());
}

// Standard error is a pipe whose reader went away (a closed terminal, a log collector restarted):
// the next log line cannot be written, which costs that line and nothing else. Here the line is
// the one the program writes when SIGTERM arrives.
TEST_F(ProgramEndingTest, ABrokenStandardErrorLosesTheLogLineButNotThePanel) {
    int pipe[2];
    ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
    QProcess process;
    process.setProcessEnvironment(Environment());
    process.setWorkingDirectory(folder.path());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setChildProcessModifier([writeEnd = pipe[1]] { ::dup2(writeEnd, STDERR_FILENO); });
    process.start(Path("daylume"), {});
    ::close(pipe[1]);
    ASSERT_TRUE(process.waitForStarted(WaitMs)) << qPrintable(process.errorString());
    EXPECT_TRUE(WaitFor(process, [this] { return Panel() == PanelOnCurve; })) << Panel().constData();
    ::close(pipe[0]);  // the reader goes away; the pipe held less than its buffer, so nothing blocked

    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    ASSERT_TRUE(process.waitForFinished(WaitMs));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << "ended by signal " << process.exitCode();
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_EQ(Panel(), PanelAtStart) << "the brightness found at start is put back";
    EXPECT_FALSE(QFile::exists(Path(StartRecord))) << "nothing left to mend";
}

// The X server goes away under the program (a logout, a crashed server). The toolkit then ends the
// process at once; the panel is still put back and the settings written.
TEST_F(ProgramEndingTest, TheDisplayGoingAwayLosesNeitherThePanelNorTheSettings) {
    PrivateXServer server;
    if (!server.Installed()) {
        GTEST_SKIP() << qPrintable(server.Why());
    }
    ASSERT_TRUE(server.Started()) << qPrintable(server.Why());
    QProcessEnvironment environment = Environment();
    environment.insert(QStringLiteral("DISPLAY"), server.DisplayName());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess process;
    Start(process, environment);
    ASSERT_TRUE(WaitFor(process, [this] { return Panel() == PanelOnCurve; })) << qPrintable(Log());

    server.Kill();
    ASSERT_TRUE(process.waitForFinished(WaitMs)) << qPrintable(Log());
    EXPECT_EQ(Panel(), PanelAtStart) << qPrintable(Log());
    EXPECT_EQ(ReadIni(Path("settings/daylume.ini"))[QStringLiteral("GeoInfo/Loc")], QStringLiteral("Testville"))
        << qPrintable(Log());
    EXPECT_FALSE(QFile::exists(Path(StartRecord))) << "nothing left to mend";
}

// A kill leaves the panel on the curve, but neither the user's brightness nor the settings are lost:
// the next run puts back what the panel showed before the killed one, and the place found is
// already in the settings file.
TEST_F(ProgramEndingTest, AfterAKillTheNextRunPutsBackTheBrightnessFoundBeforeIt) {
    QProcess killed;
    Start(killed, Environment());
    ASSERT_TRUE(WaitFor(killed, [this] { return Panel() == PanelOnCurve; })) << qPrintable(Log());
    EXPECT_TRUE(WaitFor(killed, [this] {
        return ReadIni(Path("settings/daylume.ini"))[QStringLiteral("GeoInfo/Loc")] == QStringLiteral("Testville");
    })) << "the place found is written while the program runs";
    EXPECT_EQ(Stop(killed, SIGKILL), -1);
    EXPECT_EQ(Panel(), PanelOnCurve);
    EXPECT_TRUE(QFile::exists(Path(StartRecord)));

    QProcess next;
    Start(next, Environment());
    EXPECT_TRUE(WaitFor(next, [this] { return Log().contains(QStringLiteral("the last run ended without")); }))
        << qPrintable(Log());
    EXPECT_EQ(Stop(next), 0) << qPrintable(Log());
    EXPECT_EQ(Panel(), PanelAtStart) << "the user's brightness from before the killed run";
    EXPECT_FALSE(QFile::exists(Path(StartRecord)));
}

// Without a session bus the name on the bus keeps nobody out; the lock in the runtime folder does.
// The second start ends at once and leaves the panel to the first.
TEST_F(ProgramEndingTest, ASecondStartWithoutASessionBusEndsAndLeavesThePanelToTheFirst) {
    QProcess first;
    Start(first, Environment());
    ASSERT_TRUE(WaitFor(first, [this] { return Panel() == PanelOnCurve; })) << qPrintable(Log());

    QProcess second;
    second.setProcessEnvironment(Environment());
    second.setWorkingDirectory(folder.path());
    second.start(Path("daylume"));
    ASSERT_TRUE(second.waitForFinished(WaitMs));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.readAllStandardError().contains("already running")) << "the user learns why";
    EXPECT_EQ(Panel(), PanelOnCurve) << "the second start put nothing back";
    EXPECT_EQ(first.state(), QProcess::Running);

    EXPECT_EQ(Stop(first), 0) << qPrintable(Log());
    EXPECT_EQ(Panel(), PanelAtStart);
}

// A second start while the first is held up in its location query waits, then says so and ends
// without an error box; the first shows its window once it is free.
TEST_F(ProgramEndingTest, ASecondStartWhileTheFirstIsBusySaysSoAndEnds) {
    PrivateBus bus;
    if (!bus.Installed()) {
        GTEST_SKIP() << qPrintable(bus.Why());
    }
    ASSERT_TRUE(bus.Started()) << qPrintable(bus.Why());
    WriteAll(Path("geoapi.py"), ScriptWith("    open('busy', 'w').close()\n"
                                           "    while not os.path.exists('go'):\n"
                                           "        time.sleep(0.05)\n"));
    QProcessEnvironment environment = Environment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.Address());
    QProcess first;
    Start(first, environment);
    ASSERT_TRUE(WaitFor(first, [this] { return QFile::exists(Path("busy")); })) << qPrintable(Log());

    QProcess second;
    second.setProcessEnvironment(environment);
    second.setWorkingDirectory(folder.path());
    second.start(Path("daylume"));
    ASSERT_TRUE(second.waitForFinished(2 * WaitMs));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.readAllStandardError().contains("busy"));

    WriteAll(Path("go"), "");
    EXPECT_TRUE(WaitFor(first, [this] { return Log().contains(QStringLiteral("shown for another start")); }))
        << qPrintable(Log());
    EXPECT_EQ(Stop(first), 0) << qPrintable(Log());
}

// A signal while a script waits in input() (a box nobody may see) ends the box, and the program
// ends the normal way: the box no longer holds the end up.
TEST_F(ProgramEndingTest, ASignalEndsTheScriptsInputBoxAndTheProgram) {
    WriteAll(Path("geoapi.py"), ScriptWith("    input()\n"));
    QProcess process;
    Start(process, Environment());
    ASSERT_TRUE(WaitFor(process, [this] { return Log().contains(QStringLiteral("asks for a line of input")); }))
        << qPrintable(Log());

    EXPECT_EQ(Stop(process), 0) << qPrintable(Log());
    EXPECT_EQ(Panel(), PanelAtStart);
    EXPECT_TRUE(QFile::exists(Path("settings/daylume.ini")));
}

}  // namespace
