// End-to-end runs of the real program with location scripts that never return, or that leave a
// thread running: the program goes on after the bound, a signal ends it at once, and its end is
// never held up, with the panel put back and the settings written every time.
#include "e2e/program_run.h"
#include "fakes/private_bus.h"

#include <QFile>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <csignal>
#include <map>

namespace {

// At import the script moves the panel off its start value, so that a restored panel shows. The
// first time it is imported it writes "looping" into the program's folder and never returns; the
// next time it writes "imported" and returns.
constexpr char HangsAtImport[] = R"(import os, __main__
__main__.SetBrightness(50)
if os.path.exists("looping"):
    open("imported", "w").close()
else:
    open("looping", "w").close()
    while True:
        pass
)";

// The stand-in script, whose QueryInfo hangs after it has delivered the location and the curve.
constexpr char HangsInQuery[] = R"(import datetime, __main__
def QueryInfo(**kwargs):
    now = datetime.datetime.now().replace(second=0, microsecond=0)
    rise = now - datetime.timedelta(minutes=kwargs["interval"])
    sets = now + datetime.timedelta(hours=2)
    row = (now.date().isoformat(), rise.strftime("%H:%M:%S.%f"), sets.strftime("%H:%M:%S.%f"))
    __main__.UpdateData(48.5, 9.25, "Testville", [str(row)])
    __main__.UpdateCurve([37] * 12)
    while True:
        pass
)";

class ScriptBoundsTest : public ProgramRunTest {
protected:
    QProcessEnvironment Environment(int boundMs) const {
        QProcessEnvironment environment = ProgramRunTest::Environment();
        environment.insert(QStringLiteral("DAYLUME_SCRIPT_TIMEOUT_MS"), QString::number(boundMs));
        return environment;
    }

    bool Looping() const { return QFile::exists(Path("looping")); }

    // The end the normal way: exit code 0, the panel at its start value and the settings written,
    // with the place the script delivered when it delivered one.
    void ExpectNormalEnd(QProcess& process, const char* place) {
        EXPECT_EQ(Stop(process), 0) << qPrintable(Log());
        EXPECT_EQ(Panel(), PanelAtStart) << "the brightness found at start is put back";
        const std::map<QString, QString> settings = ReadIni(Path("settings/daylume.ini"));
        EXPECT_TRUE(settings.count(QStringLiteral("Brightness/Interval")) == 1)
            << "settings written: " << ReadAll(Path("settings/daylume.ini")).constData();
        const auto loc = settings.find(QStringLiteral("GeoInfo/Loc"));
        EXPECT_EQ(loc != settings.end() ? loc->second : QString(), QString::fromUtf8(place));
    }
};

// A script that hangs at import is stopped at the bound, and the start goes on: it imports the
// module again.
TEST_F(ScriptBoundsTest, AnImportThatNeverReturnsIsStoppedAtTheBound) {
    WriteAll(Path("geoapi.py"), HangsAtImport);
    QProcess process;
    Start(process, Environment(1000));
    EXPECT_TRUE(WaitFor(process, [this] { return QFile::exists(Path("imported")); })) << qPrintable(Log());
    EXPECT_TRUE(Log().contains(QStringLiteral("The script call ran longer than 1 s and was stopped.")))
        << qPrintable(Log());
    ExpectNormalEnd(process, "");
}

// The query's data delivered before it hung are kept: the curve reaches the panel once the query is
// stopped, which it could only do with the program going on.
TEST_F(ScriptBoundsTest, AQueryThatNeverReturnsIsStoppedAndItsDataAreKept) {
    WriteAll(Path("geoapi.py"), HangsInQuery);
    QProcess process;
    Start(process, Environment(1000));
    EXPECT_TRUE(WaitFor(process, [this] { return Panel() == PanelOnCurve; }))
        << Panel().constData() << qPrintable(Log());
    EXPECT_TRUE(Log().contains(QStringLiteral("The script call ran longer than 1 s and was stopped.")))
        << qPrintable(Log());
    ExpectNormalEnd(process, "Testville");
}

// Each signal that ends the program interrupts a hanging script at once: the bound (a minute) is
// far beyond the test's wait.
TEST_F(ScriptBoundsTest, ASignalDuringAHangingCallEndsTheProgramAtOnce) {
    WriteAll(Path("geoapi.py"), HangsAtImport);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(::strsignal(signal));
        WriteAll(Path("panel"), PanelAtStart);
        QFile::remove(Path("looping"));
        QFile::remove(Path("settings/daylume.ini"));
        QProcess process;
        Start(process, Environment(60000));
        ASSERT_TRUE(WaitFor(process, [this] { return Looping(); })) << qPrintable(Log());
        EXPECT_TRUE(WaitFor(process, [this] { return Panel() != PanelAtStart; })) << "the script moved the panel";
        ::kill(static_cast<pid_t>(process.processId()), signal);
        EXPECT_TRUE(process.waitForFinished(WaitMs)) << qPrintable(Log());
        ExpectNormalEnd(process, "");
        EXPECT_TRUE(Log().contains(QStringLiteral("The script call was stopped because Daylume is closing.")))
            << qPrintable(Log());
        EXPECT_FALSE(Log().contains(QStringLiteral("ran longer than"))) << qPrintable(Log());
    }
}

// A thread the script started and did not mark daemon does not keep the process alive: the
// interpreter's end stops waiting for it after a few seconds, whether it sleeps or computes.
TEST_F(ScriptBoundsTest, AThreadTheScriptLeftRunningDoesNotHoldUpTheEnd) {
    for (const char* body : {"time.sleep(0.05)", "pass"}) {
        SCOPED_TRACE(body);
        WriteAll(Path("panel"), PanelAtStart);
        QFile::remove(Path("settings/daylume.ini"));
        WriteAll(Path("geoapi.py"), QByteArray("import threading, time\n"
                                               "def forever():\n"
                                               "    while True:\n"
                                               "        ") +
                                        body + "\nthreading.Thread(target=forever).start()\n" + Script);
        QProcess process;
        Start(process, ProgramRunTest::Environment());
        EXPECT_TRUE(WaitFor(process, [this] { return Panel() == PanelOnCurve; })) << qPrintable(Log());
        ExpectNormalEnd(process, "Testville");
        EXPECT_TRUE(Log().contains(QStringLiteral("did not wait any longer"))) << qPrintable(Log());
    }
}

// A later start during a hanging call gets its answer once the call is stopped, within the time it
// waits for one, instead of reporting a Daylume that does not answer.
TEST_F(ScriptBoundsTest, ASecondStartDuringAHangingCallIsAnsweredAfterTheBound) {
    PrivateBus bus;
    if (!bus.Installed()) {
        GTEST_SKIP() << qPrintable(bus.Why());
    }
    ASSERT_TRUE(bus.Started()) << qPrintable(bus.Why());
    WriteAll(Path("geoapi.py"), HangsAtImport);
    QProcessEnvironment environment = Environment(2000);
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.Address());
    QProcess first;
    Start(first, environment);
    ASSERT_TRUE(WaitFor(first, [this] { return Looping(); })) << qPrintable(Log());

    QProcess second;
    second.setProcessEnvironment(environment);
    second.setWorkingDirectory(folder.path());
    second.start(Path("daylume"), {QStringLiteral("--action=pause")});
    ASSERT_TRUE(second.waitForFinished(WaitMs));
    EXPECT_EQ(second.exitCode(), 0) << qPrintable(QString::fromUtf8(second.readAllStandardError()));
    EXPECT_TRUE(WaitFor(first, [this] { return Log().contains(QStringLiteral("action 1 from another start")); }))
        << qPrintable(Log());
    ExpectNormalEnd(first, "");
}

}  // namespace
