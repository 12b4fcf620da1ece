// The program's start as a user meets it: the real executable, a temporary settings file and the
// simulated panel, with a stand-in location script beside it.
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace {

class ProgramStartTest : public ::testing::Test {
protected:
    QProcessEnvironment Environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DAYLUME_CONFIG"), folder.filePath(QStringLiteral("settings.ini")));
        environment.insert(QStringLiteral("DAYLUME_BACKLIGHT"), QStringLiteral("simulated"));
        environment.insert(QStringLiteral("DAYLUME_SIMULATED_STATE"), folder.filePath(QStringLiteral("panel")));
        environment.insert(QStringLiteral("DAYLUME_GEOIP_URL"), QString());
        // A runtime folder of its own: runs side by side are different sessions, not a second start.
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.path());
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("daylume.script.info=true"));
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        return environment;
    }

    // Copies the program into the test folder under another name, with a location script beside it.
    QString InstallAs(const QString& name, const QByteArray& script) {
        const QString program = folder.filePath(name);
        EXPECT_TRUE(QFile::copy(QStringLiteral(DAYLUME_EXECUTABLE), program));
        QFile file(folder.filePath(QStringLiteral("geoapi.py")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(script);
        return program;
    }

    // Runs the program until its log shows `until` (or it ends by itself), then stops it with
    // SIGTERM. Returns what it wrote to standard error.
    QString RunUntil(QProcess& process, const QString& program, const QString& until, const QString& workingDir = {}) {
        process.setProcessEnvironment(Environment());
        process.setWorkingDirectory(workingDir.isEmpty() ? folder.path() : workingDir);
        process.start(program, {});
        EXPECT_TRUE(process.waitForStarted(10000));
        QString log;
        const QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired() && process.state() == QProcess::Running && !log.contains(until)) {
            process.waitForReadyRead(100);
            log += QString::fromUtf8(process.readAllStandardError());
        }
        if (process.state() == QProcess::Running) {
            ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
        }
        EXPECT_TRUE(process.waitForFinished(30000));
        log += QString::fromUtf8(process.readAllStandardError());
        return log;
    }

    QTemporaryDir folder;
};

TEST_F(ProgramStartTest, WithoutTheInterpreterLibraryTheProgramSaysWhyAndEndsWithOne) {
    struct Case {
        const char* library;
        const char* first;
    };
    for (const Case& c : {Case{"libno-such-python.so.1", "Error 2: Could not open Dll \"libno-such-python.so.1\""},
                          Case{"libm.so.6", "Error 2: could not map symbol \"PyArg_ParseTuple\""}}) {
        QProcess process;
        QProcessEnvironment environment = Environment();
        environment.insert(QStringLiteral("DAYLUME_PYTHON_LIBRARY"), QString::fromUtf8(c.library));
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*=false"));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(DAYLUME_EXECUTABLE), {});
        ASSERT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 1);
        EXPECT_EQ(
            QString::fromUtf8(process.readAllStandardError()),
            QString::fromUtf8(c.first) + QStringLiteral("\nPython could not be properly initialized. We must quit.\n"));
        EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("settings.ini"))))
            << "no settings before the interpreter";

        // With the program's log on, each message is still told once.
        environment.remove(QStringLiteral("QT_LOGGING_RULES"));
        QProcess logged;
        logged.setProcessEnvironment(environment);
        logged.start(QStringLiteral(DAYLUME_EXECUTABLE), {});
        ASSERT_TRUE(logged.waitForFinished(30000));
        const QString said = QString::fromUtf8(logged.readAllStandardError());
        EXPECT_EQ(said.count(QString::fromUtf8(c.first)), 1) << qPrintable(said);
        EXPECT_EQ(said.count(QStringLiteral("We must quit.")), 1) << qPrintable(said);
    }
}

TEST_F(ProgramStartTest, HostModuleTakesTheExecutablesNameEvenWhenItIsNoIdentifier) {
    const QString program = InstallAs(QStringLiteral("day-lume"), R"(import sys, __main__
def QueryInfo(**kwargs):
    host = sys.modules.get("day-lume")
    sys.__stderr__.write("probe %s %s\n" % (host is not None and hasattr(host, "UpdateData"), hasattr(__main__, "UpdateData")))
)");
    QProcess process;
    const QString log = RunUntil(process, program, QStringLiteral("probe "));
    // The import lines for a name that is no identifier fail; the module is there all the same.
    EXPECT_TRUE(log.contains(QStringLiteral("probe True False"))) << qPrintable(log);
    EXPECT_EQ(process.exitCode(), 0) << qPrintable(log);
}

TEST_F(ProgramStartTest, TheScriptBesideTheProgramRunsNotOneInTheWorkingDirectory) {
    const QString program = InstallAs(QStringLiteral("daylume"), R"(import sys, __main__
def QueryInfo(**kwargs):
    sys.__stderr__.write("probe beside %s %s\n" % (kwargs["interval"], __main__.GetGeoData()["Lat"]))
)");
    QTemporaryDir elsewhere;
    QFile planted(elsewhere.filePath(QStringLiteral("geoapi.py")));
    ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
    planted.write("import sys\nsys.__stderr__.write('probe planted\\n')\n");
    planted.close();
    QProcess process;
    const QString log = RunUntil(process, program, QStringLiteral("probe "), elsewhere.path());
    EXPECT_TRUE(log.contains(QStringLiteral("probe beside 5 0.0"))) << qPrintable(log);
    EXPECT_FALSE(log.contains(QStringLiteral("planted"))) << qPrintable(log);
}

// A module beside the program (or in a data folder anyone could create beside a copy of it) must not
// take the place of the standard library's module of that name, for the script or anyone else.
TEST_F(ProgramStartTest, ModulesBesideTheProgramDoNotShadowTheStandardLibrary) {
    const QString program = InstallAs(QStringLiteral("daylume"), R"(import sys
import json, threading, urllib.request
def QueryInfo(**kwargs):
    planted = [m.__name__ for m in (json, threading, urllib) if getattr(m, "PLANTED", False)]
    sys.__stderr__.write("probe planted %s\n" % planted)
)");
    for (const char* module : {"json.py", "threading.py", "urllib/__init__.py"}) {
        ASSERT_TRUE(QDir(folder.path()).mkpath(QFileInfo(folder.filePath(QString::fromUtf8(module))).path()));
        QFile planted(folder.filePath(QString::fromUtf8(module)));
        ASSERT_TRUE(planted.open(QIODevice::WriteOnly)) << module;
        planted.write("PLANTED = True\n");
    }
    QProcess process;
    const QString log = RunUntil(process, program, QStringLiteral("probe "));
    EXPECT_TRUE(log.contains(QStringLiteral("probe planted []"))) << qPrintable(log);
}

}  // namespace
