#pragma once

// What the end-to-end runs share: a copy of the real program in a temporary folder with a
// stand-in location script beside it, the simulated panel and a settings file of the test's own.
// Every check reads what the program leaves behind or shows (the panel's state file, the settings
// file, its windows, its exit code and its log) and waits for it with a bound.
#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <map>

#include <sys/types.h>
#include <unistd.h>

inline constexpr int WaitMs = 20000;
// The start record in the run's runtime folder.
inline constexpr char StartRecord[] = "daylume.start";

// The stand-in location script. When the program asks, it puts today's sunrise one interval before
// the current minute, so that the first slot of the curve falls on this minute, and gives a curve
// that holds 37 in every slot; the place it finds is recognisable in the settings file. Told to
// use the coordinates given, it names no place, as the bundled script does.
inline constexpr char Script[] = R"(import datetime, __main__
def QueryInfo(**kwargs):
    now = datetime.datetime.now().replace(second=0, microsecond=0)
    rise = now - datetime.timedelta(minutes=kwargs["interval"])
    sets = now + datetime.timedelta(hours=2)
    row = (now.date().isoformat(), rise.strftime("%H:%M:%S.%f"), sets.strftime("%H:%M:%S.%f"))
    if kwargs.get("ip") == "local":
        __main__.UpdateData(kwargs["lat"], kwargs["long"], "", [str(row)])
    else:
        __main__.UpdateData(48.5, 9.25, "Testville", [str(row)])
    __main__.UpdateCurve([37] * 12)
)";

// The panel before the program starts: neither the simulated panel's default nor a curve value,
// so that a restored panel cannot be mistaken for either.
inline const QByteArray PanelAtStart = "ac=62\ndc=41\n";
inline const QByteArray PanelOnCurve = "ac=37\ndc=41\n";

// A fixed time zone (POSIX form, west positive) in which it is about noon now: the curve the
// stand-in script lays around the current minute then never runs across midnight.
inline QString NoonTimeZone() {
    const int east = 12 - QDateTime::currentDateTimeUtc().time().hour();
    return QStringLiteral("DLT%1").arg(-east);
}

inline QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(path);
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The settings file as "Section/Key" -> value.
inline std::map<QString, QString> ReadIni(const QString& path) {
    std::map<QString, QString> values;
    QString section;
    for (const QString& line : QString::fromUtf8(ReadAll(path)).split(u'\n')) {
        const QString text = line.trimmed();
        if (text.startsWith(u'[') && text.endsWith(u']')) {
            section = text.mid(1, text.size() - 2);
        } else if (const qsizetype eq = text.indexOf(u'='); eq > 0) {
            values[section + u'/' + text.left(eq)] = text.mid(eq + 1);
        }
    }
    return values;
}

class ProgramRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(QFile::copy(QStringLiteral(DAYLUME_EXECUTABLE), Path("daylume")));
        WriteAll(Path("geoapi.py"), Script);
        WriteAll(Path("panel"), PanelAtStart);
    }

    QString Path(const char* name) const { return folder.filePath(QString::fromUtf8(name)); }

    // A run of the test's own: its settings, panel, power supplies (none: always on mains), home
    // and runtime folder, no D-Bus at all, no location service, and a clock at about noon.
    QProcessEnvironment Environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DAYLUME_CONFIG"), Path("settings/daylume.ini"));
        environment.insert(QStringLiteral("DAYLUME_BACKLIGHT"), QStringLiteral("simulated"));
        environment.insert(QStringLiteral("DAYLUME_SIMULATED_STATE"), Path("panel"));
        environment.insert(QStringLiteral("DAYLUME_SYSFS_ROOT"), Path("sys"));
        environment.insert(QStringLiteral("DAYLUME_GEOIP_URL"), QString());
        environment.insert(QStringLiteral("TZ"), NoonTimeZone());
        environment.insert(QStringLiteral("HOME"), folder.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.path());
        environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + Path("no-bus"));
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=") + Path("no-bus"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("daylume.*.info=true"));
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        return environment;
    }

    void Start(QProcess& process, const QProcessEnvironment& environment, const QStringList& arguments = {}) {
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(folder.path());
        process.setStandardOutputFile(Path("stdout.log"));
        process.setStandardErrorFile(Path("stderr.log"));
        process.start(Path("daylume"), arguments);
        ASSERT_TRUE(process.waitForStarted(WaitMs)) << qPrintable(process.errorString());
    }

    // Waits until condition holds, the program has ended or the bound is up; returns condition.
    static bool WaitFor(QProcess& process, const std::function<bool()>& condition, int ms = WaitMs) {
        const QDeadlineTimer deadline(ms);
        while (!condition()) {
            if (deadline.hasExpired() || process.state() == QProcess::NotRunning) {
                return condition();
            }
            // A short pause that ends early when the program does.
            process.waitForFinished(10);
        }
        return true;
    }

    // As WaitFor, with this process's event loop turning: for a run whose stand-ins (a bus service
    // of the test's own) answer from it.
    static bool Serving(QProcess& process, const std::function<bool()>& condition) {
        const QDeadlineTimer deadline(WaitMs);
        while (!condition()) {
            if (deadline.hasExpired() || process.state() == QProcess::NotRunning) {
                return condition();
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            process.waitForFinished(5);
        }
        return true;
    }

    // As Stop with SIGTERM, serving meanwhile, and returns the exit code (-1: not a normal end).
    static int StopServing(QProcess& process) {
        if (process.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
            Serving(process, [&process] { return process.state() == QProcess::NotRunning; });
        }
        return Stop(process);
    }

    // Ends the program with signal (SIGTERM unless told), unless it has ended already, and returns
    // its exit code (-1: it did not end normally in time).
    static int Stop(QProcess& process, int signal = SIGTERM) {
        if (process.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(process.processId()), signal);
            if (!process.waitForFinished(WaitMs)) {
                process.kill();
                process.waitForFinished(WaitMs);
                return -1;
            }
        }
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    // Installs the build, or one component of it, under prefix; destDir, when given, stands for "/".
    // Empty when the install went well, else what it said.
    static QString Install(const QString& prefix, const QString& component = {}, const QString& destDir = {}) {
        QStringList arguments{QStringLiteral("--install"), QStringLiteral(DAYLUME_BUILD_DIR),
                              QStringLiteral("--prefix"), prefix};
        if (!component.isEmpty()) {
            arguments << QStringLiteral("--component") << component;
        }
        QProcess install;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DESTDIR"));
        if (!destDir.isEmpty()) {
            environment.insert(QStringLiteral("DESTDIR"), destDir);
        }
        install.setProcessEnvironment(environment);
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(QStringLiteral(DAYLUME_CMAKE), arguments);
        if (!install.waitForFinished(60000) || install.exitStatus() != QProcess::NormalExit ||
            install.exitCode() != 0) {
            return QStringLiteral("cmake %1 failed: %2")
                .arg(arguments.join(u' '), QString::fromUtf8(install.readAll()));
        }
        return {};
    }

    QString Log() const { return QString::fromUtf8(ReadAll(Path("stderr.log"))); }
    // What the program told the person at the terminal.
    QString Output() const { return QString::fromUtf8(ReadAll(Path("stdout.log"))); }
    QByteArray Panel() const { return ReadAll(Path("panel")); }

    QTemporaryDir folder;
};
