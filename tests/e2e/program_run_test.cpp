// End-to-end runs of the real program: start and end, text and settings it cannot take as they
// are, the hand-over to a running one, the installed program, an unwritable settings file, and the
// window on a private X server.
#include "e2e/program_run.h"
#include "fakes/private_bus.h"
#include "fakes/private_x_server.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

// Xlib comes with the display library's X11 backends; after the Qt headers, whose names its macros
// would clash with.
#if defined(DAYLUME_HAVE_XRANDR) || defined(DAYLUME_HAVE_XSS)
#define DAYLUME_E2E_HAVE_X11 1
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

namespace {

// Each of the signals that end the program (Ctrl+C, kill, a closed terminal, and the two left to
// users, SIGUSR1 and SIGUSR2, whose default would end it on the spot) ends it the normal way.
TEST_F(ProgramRunTest, SlotOfThisMinuteReachesThePanelAndTheEndPutsBackTheStartValueAndWritesAllSettings) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGUSR1, SIGUSR2}) {
        SCOPED_TRACE(::strsignal(signal));
        WriteAll(Path("panel"), PanelAtStart);
        QFile::remove(Path("settings/daylume.ini"));
        QProcess process;
        Start(process, Environment());
        EXPECT_TRUE(WaitFor(process, [this] { return Panel() == PanelOnCurve; }))
            << Panel().constData() << qPrintable(Log());

        EXPECT_EQ(Stop(process, signal), 0) << qPrintable(Log());
        EXPECT_EQ(Panel(), PanelAtStart) << "the brightness found at start is put back";
        EXPECT_FALSE(Log().contains(QStringLiteral("QObject::connect"))) << "no toolkit warning a user cannot act on";

        // A first run: every setting comes from this run, the place from the location script.
        std::map<QString, QString> settings = ReadIni(Path("settings/daylume.ini"));
        for (const char* key : {"Application/PoxX", "Application/PoxY", "Application/PoxW", "Application/PoxH"}) {
            bool isNumber = false;
            settings[QString::fromUtf8(key)].toInt(&isNumber);
            EXPECT_TRUE(isNumber) << key << " = " << qPrintable(settings[QString::fromUtf8(key)]);
            settings.erase(QString::fromUtf8(key));
        }
        const std::map<QString, QString> expected{
            {QStringLiteral("Brightness/Interval"), QStringLiteral("5")},
            {QStringLiteral("Brightness/BrightnessMax"), QStringLiteral("85")},
            {QStringLiteral("Brightness/BrightnessMin"), QStringLiteral("15")},
            {QStringLiteral("Brightness/BrightnessNor"), QStringLiteral("25")},
            {QStringLiteral("Brightness/BatteryOption"), QStringLiteral("0")},
            {QStringLiteral("GeoInfo/Lat"), QStringLiteral("48.5")},
            {QStringLiteral("GeoInfo/Long"), QStringLiteral("9.25")},
            {QStringLiteral("GeoInfo/Loc"), QStringLiteral("Testville")},
            {QStringLiteral("GeoInfo/Manual"), QStringLiteral("0")},
            {QStringLiteral("Proxy/AutoProxy"), QStringLiteral("1")},
            {QStringLiteral("Proxy/ProxyServer"), QStringLiteral("None")},
        };
        EXPECT_EQ(settings, expected) << ReadAll(Path("settings/daylume.ini")).constData();
    }
}

// A location the user chose is neither looked up again at the next start nor stripped of its name.
// A start on the simulated panel tells the terminal in plain lines which panel it drives and where
// its value is kept, what it applied and when the next change comes, that there is no window, and
// how to end it; the end tells what the panel is back at. The log stays on standard error.
TEST_F(ProgramRunTest, AStartOnTheSimulatedPanelSaysWhatItDidAndHowToEndIt) {
    WriteAll(Path("panel"), PanelAtStart);
    QProcess process;
    Start(process, Environment());
    ASSERT_TRUE(WaitFor(process, [this] { return Output().contains(u"Ctrl+C"); })) << qPrintable(Log());
    const QString said = Output();
    EXPECT_TRUE(said.contains(QStringLiteral("Daylume drives a simulated panel, as asked; its brightness is kept in ") +
                              Path("panel")))
        << qPrintable(said);
    EXPECT_TRUE(
        said.contains(QRegularExpression(QStringLiteral("Brightness now: \\d+% \\(\\d\\d:\\d\\d\\)\\. The next "
                                                        "change comes (tomorrow )?at \\d\\d:\\d\\d\\."))))
        << qPrintable(said);
    EXPECT_TRUE(said.contains(u"There is no display, so Daylume runs without a window.")) << qPrintable(said);
    EXPECT_FALSE(said.contains(u"daylume.")) << "a log line on standard output";
    EXPECT_EQ(Stop(process, SIGINT), 0) << qPrintable(Log());
    EXPECT_TRUE(Output().endsWith(QStringLiteral("the simulated panel is back at 62% (in %1).\n").arg(Path("panel"))))
        << qPrintable(Output());
}

TEST_F(ProgramRunTest, AManualLocationOutlastsARestart) {
    ASSERT_TRUE(QDir().mkpath(Path("settings")));
    WriteAll(Path("settings/daylume.ini"), "[GeoInfo]\nLat=-33.87\nLong=151.21\nLoc=Sydney\nManual=1\n");
    QProcess process;
    Start(process, Environment());
    EXPECT_TRUE(WaitFor(process, [this] { return Panel() == PanelOnCurve; })) << qPrintable(Log());
    EXPECT_EQ(Stop(process), 0) << qPrintable(Log());

    std::map<QString, QString> settings = ReadIni(Path("settings/daylume.ini"));
    const QByteArray written = ReadAll(Path("settings/daylume.ini"));
    EXPECT_EQ(settings[QStringLiteral("GeoInfo/Loc")], QStringLiteral("Sydney")) << written.constData();
    EXPECT_EQ(settings[QStringLiteral("GeoInfo/Manual")], QStringLiteral("1")) << written.constData();
    EXPECT_FLOAT_EQ(settings[QStringLiteral("GeoInfo/Lat")].toFloat(), -33.87f) << written.constData();
    EXPECT_FLOAT_EQ(settings[QStringLiteral("GeoInfo/Long")].toFloat(), 151.21f) << written.constData();
}

// A location service that answers with half a character in the place ("\ud800" in its JSON) costs
// neither the day's curve nor the place: the half becomes the replacement character.
TEST_F(ProgramRunTest, HalfACharacterInThePlaceCostsNeitherTheCurveNorThePlace) {
    QByteArray script(Script);
    ASSERT_TRUE(script.contains("\"Testville\""));
    WriteAll(Path("geoapi.py"), script.replace("\"Testville\"", "\"Test\\ud800ville\""));
    QProcess process;
    Start(process, Environment());
    EXPECT_TRUE(WaitFor(process, [this] { return Panel() == PanelOnCurve; }))
        << Panel().constData() << qPrintable(Log());
    EXPECT_EQ(Stop(process), 0) << qPrintable(Log());
    EXPECT_EQ(ReadIni(Path("settings/daylume.ini"))[QStringLiteral("GeoInfo/Loc")],
              QStringLiteral("Test") + QChar(QChar::ReplacementCharacter) + QStringLiteral("ville"));
}

// With a place known from the last run the first brightness does not wait for the lookup: the
// known place's slot reaches the panel while the lookup (a slow network here) has not answered, and
// the place it then finds brings its own slot at once and is kept.
TEST_F(ProgramRunTest, TheFirstBrightnessComesFromTheKnownPlaceBeforeTheLookup) {
    WriteAll(Path("geoapi.py"), R"(import datetime, time, __main__
def QueryInfo(ip=None, lat=0.0, long=0.0, **kwargs):
    with open("queries", "a") as f:
        f.write("%s %.2f\n" % (ip, lat))
    if ip != "local":
        time.sleep(2)
        open("answered", "w").close()
        lat, long = 10.0, 20.0
    now = datetime.datetime.now().replace(second=0, microsecond=0)
    rise = now - datetime.timedelta(minutes=5)
    sets = now + datetime.timedelta(hours=2)
    __main__.UpdateData(lat, long, "" if ip == "local" else "Found", [str((now.date().isoformat(),
        rise.strftime("%H:%M:%S.%f"), sets.strftime("%H:%M:%S.%f")))])
    __main__.UpdateCurve([37 if ip == "local" else 44] * 12)
)");
    ASSERT_TRUE(QDir().mkpath(Path("settings")));
    WriteAll(Path("settings/daylume.ini"), "[GeoInfo]\nLat=48.5\nLong=9.25\nLoc=Testville\n");
    QProcess process;
    Start(process, Environment());
    ASSERT_TRUE(WaitFor(process, [this] { return Panel() == PanelOnCurve; }))
        << Panel().constData() << qPrintable(Log());
    EXPECT_FALSE(QFileInfo::exists(Path("answered"))) << "the first brightness waited for the lookup";
    EXPECT_TRUE(WaitFor(process, [this] { return Panel() == "ac=44\ndc=41\n"; }))
        << Panel().constData() << qPrintable(Log());
    EXPECT_EQ(Stop(process), 0) << qPrintable(Log());
    EXPECT_EQ(ReadAll(Path("queries")), "local 48.50\nNone 48.50\n");
    auto settings = ReadIni(Path("settings/daylume.ini"));
    EXPECT_EQ(settings[QStringLiteral("GeoInfo/Loc")], QStringLiteral("Found"));
    EXPECT_FLOAT_EQ(settings[QStringLiteral("GeoInfo/Lat")].toFloat(), 10.0f);
}

// An interval the list does not offer, from a hand-edited settings file, runs as the "5 Minutes" the
// list shows: the script is asked for 5-minute slots, the slot of this minute reaches the panel,
// and 5 is written back. The script puts sunrise five minutes ago whatever it is asked.
TEST_F(ProgramRunTest, AnIntervalTheListDoesNotOfferRunsAsFiveMinutes) {
    WriteAll(Path("geoapi.py"), R"(import datetime, __main__
def QueryInfo(**kwargs):
    with open("intervals", "a") as f:
        f.write("%d\n" % kwargs["interval"])
    now = datetime.datetime.now().replace(second=0, microsecond=0)
    rise = now - datetime.timedelta(minutes=5)
    sets = now + datetime.timedelta(hours=2)
    __main__.UpdateData(48.5, 9.25, "Testville", [str((now.date().isoformat(), rise.strftime("%H:%M:%S.%f"),
                                                       sets.strftime("%H:%M:%S.%f")))])
    __main__.UpdateCurve([37] * 12)
)");
    ASSERT_TRUE(QDir().mkpath(Path("settings")));
    for (const char* interval : {"0", "-5", "1440", "100000"}) {
        SCOPED_TRACE(interval);
        WriteAll(Path("panel"), PanelAtStart);
        WriteAll(Path("settings/daylume.ini"), QByteArray("[Brightness]\nInterval=") + interval + "\n");
        QFile::remove(Path("intervals"));
        QProcess process;
        Start(process, Environment());
        EXPECT_TRUE(WaitFor(process, [this] { return Panel() == PanelOnCurve; }))
            << Panel().constData() << qPrintable(Log());
        EXPECT_EQ(Stop(process), 0) << qPrintable(Log());
        EXPECT_EQ(ReadAll(Path("intervals")), "5\n");
        EXPECT_EQ(ReadIni(Path("settings/daylume.ini"))[QStringLiteral("Brightness/Interval")], QStringLiteral("5"));
    }
}

// One Daylume per session: a second start hands its desktop action (or just a "show the window") to
// the running one over the session bus and ends at once; the first one goes on.
TEST_F(ProgramRunTest, ASecondStartHandsOverToTheRunningOneAndEnds) {
    PrivateBus bus;
    if (!bus.Installed()) {
        GTEST_SKIP() << qPrintable(bus.Why());
    }
    ASSERT_TRUE(bus.Started()) << qPrintable(bus.Why());
    QProcessEnvironment environment = Environment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.Address());
    QProcess first;
    Start(first, environment);
    ASSERT_TRUE(WaitFor(first, [this] { return Panel() == PanelOnCurve; })) << qPrintable(Log());

    for (const QStringList& arguments : {QStringList{QStringLiteral("--action=pause")}, QStringList{}}) {
        QProcess second;
        second.setProcessEnvironment(environment);
        second.setWorkingDirectory(folder.path());
        second.start(Path("daylume"), arguments);
        ASSERT_TRUE(second.waitForFinished(WaitMs));
        EXPECT_EQ(second.exitCode(), 0) << qPrintable(QString::fromUtf8(second.readAllStandardError()));
        EXPECT_FALSE(second.readAllStandardError().contains("geoapi")) << "the second start ran no script";
    }
    EXPECT_TRUE(WaitFor(first, [this] { return Log().contains(QStringLiteral("action 1 from another start")); }))
        << qPrintable(Log());
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_EQ(Stop(first), 0) << qPrintable(Log());
}

// An install under a prefix of the test's own, started from another folder, finds its location
// script and its catalogs from where it lies.
TEST_F(ProgramRunTest, TheInstalledProgramFindsItsScriptAndCatalogs) {
    QTemporaryDir prefix;
    ASSERT_EQ(Install(prefix.path()), QString());
    for (const char* file : {"bin/daylume", "share/daylume/geoapi.py", "share/locale/de/LC_MESSAGES/daylume.mo",
                             "share/applications/daylume.desktop", "share/icons/hicolor/scalable/apps/daylume.svg",
                             "share/metainfo/com.daylume.daylume.metainfo.xml"}) {
        EXPECT_TRUE(QFile::exists(prefix.filePath(QString::fromUtf8(file)))) << file;
    }
    // The manual page is made where the build found scdoc.
    EXPECT_EQ(QFile::exists(prefix.filePath(QStringLiteral("share/man/man1/daylume.1"))),
              DAYLUME_INSTALLS_MANUAL_PAGE != 0);
    // Starting at login is the installer's choice (DAYLUME_INSTALL_AUTOSTART).
    EXPECT_EQ(QFile::exists(prefix.filePath(QStringLiteral("etc/xdg/autostart/daylume.desktop"))),
              DAYLUME_INSTALLS_AUTOSTART != 0);
    const QString program = prefix.filePath(QStringLiteral("bin/daylume"));
    QTemporaryDir elsewhere;

    // The catalogs: the interpreter's failure speaks German.
    QProcessEnvironment environment = Environment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("LANGUAGE"), QStringLiteral("de"));
    environment.insert(QStringLiteral("DAYLUME_PYTHON_LIBRARY"), QStringLiteral("libno-such-python.so.1"));
    QProcess failing;
    failing.setProcessEnvironment(environment);
    failing.setWorkingDirectory(elsewhere.path());
    failing.start(program, {});
    ASSERT_TRUE(failing.waitForFinished(WaitMs));
    EXPECT_EQ(failing.exitCode(), 1);
    EXPECT_TRUE(failing.readAllStandardError().contains("Python konnte nicht richtig initialisiert werden"));

    // The bundled script: offline and with no place known, it takes the time zone's coordinates.
    QFile::remove(Path("panel"));
    environment = Environment();
    environment.insert(QStringLiteral("TZ"), QStringLiteral("Europe/Berlin"));
    QProcess running;
    running.setProcessEnvironment(environment);
    running.setWorkingDirectory(elsewhere.path());
    running.setStandardErrorFile(Path("stderr.log"));
    running.start(program, {});
    ASSERT_TRUE(running.waitForStarted(WaitMs));
    EXPECT_TRUE(WaitFor(running, [this] { return QFile::exists(Path("panel")); })) << qPrintable(Log());
    EXPECT_EQ(Stop(running), 0) << qPrintable(Log());
    EXPECT_EQ(ReadIni(Path("settings/daylume.ini"))[QStringLiteral("GeoInfo/Loc")], QStringLiteral("Europe/Berlin"));
}

// The login entry (the install component "autostart") starts the program it was installed with, by
// its full path, hidden in the tray, and lies where desktops look for autostart entries: /etc/xdg
// for a distribution's and a local install, the prefix's own configuration folder for any other.
TEST_F(ProgramRunTest, TheLoginEntryStartsTheInstalledProgramHiddenFromWhereDesktopsLookForIt) {
    QTemporaryDir root;  // "/" for the installs under the system's prefixes (DESTDIR)
    QTemporaryDir prefix;
    ASSERT_EQ(Install(prefix.path()), QString());
    struct TCase {
        QString Prefix;
        QString DestDir;
        QString Entry;
        QString Program;
    };
    const std::vector<TCase> cases{
        {QStringLiteral("/usr"), root.path(), root.filePath(QStringLiteral("etc/xdg/autostart/daylume.desktop")),
         QStringLiteral("/usr/bin/daylume")},
        {QStringLiteral("/usr/local"), root.path(), root.filePath(QStringLiteral("etc/xdg/autostart/daylume.desktop")),
         QStringLiteral("/usr/local/bin/daylume")},
        {prefix.path(), QString(), prefix.filePath(QStringLiteral("etc/xdg/autostart/daylume.desktop")),
         prefix.filePath(QStringLiteral("bin/daylume"))},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Prefix.toStdString());
        QFile::remove(c.Entry);
        ASSERT_EQ(Install(c.Prefix, QStringLiteral("autostart"), c.DestDir), QString());
        ASSERT_TRUE(QFile::exists(c.Entry));
        const QStringList lines = QString::fromUtf8(ReadAll(c.Entry)).split(u'\n');
        EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^Exec="))),
                  QStringList{QStringLiteral("Exec=") + c.Program + QStringLiteral(" --minimized")});
        EXPECT_TRUE(lines.contains(QStringLiteral("Type=Application")));
    }
    EXPECT_TRUE(QFileInfo(cases.back().Program).isExecutable()) << "the entry names the installed program";
}

TEST_F(ProgramRunTest, TheLoginEntryPassesTheDesktopEntryCheck) {
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validator.isEmpty()) {
        GTEST_SKIP() << "desktop-file-validate (desktop-file-utils) is not installed";
    }
    QTemporaryDir prefix;
    ASSERT_EQ(Install(prefix.path(), QStringLiteral("autostart")), QString());
    QProcess check;
    check.setProcessChannelMode(QProcess::MergedChannels);
    check.start(validator, {prefix.filePath(QStringLiteral("etc/xdg/autostart/daylume.desktop"))});
    ASSERT_TRUE(check.waitForFinished(WaitMs));
    // Hints and warnings count as well: the entry is small enough to have none.
    const QByteArray said = check.readAll();
    EXPECT_EQ(check.exitCode(), 0) << said.constData();
    EXPECT_EQ(said, QByteArray());
}

// A settings file that cannot be written at the end: the program says so once, still puts the
// panel back and ends normally. unprivileged: run as "nobody" when the test runs as root, who may
// write into any folder.
class ProgramRunUnwritableSettingsTest : public ProgramRunTest {
protected:
    void RunAndExpectOneReport(const QString& settings, bool unprivileged) {
        QProcessEnvironment environment = Environment();
        environment.insert(QStringLiteral("DAYLUME_CONFIG"), settings);
        QProcess process;
        if (unprivileged && ::geteuid() == 0) {
            // Everything the program uses becomes nobody's, so that only what the test made
            // unwritable refuses.
            for (const QString& path : {folder.path(), Path("panel")}) {
                ASSERT_EQ(::chown(qPrintable(path), Nobody, Nobody), 0) << qPrintable(path);
            }
            process.setChildProcessModifier([] {
                if (::setgroups(0, nullptr) != 0 || ::setgid(Nobody) != 0 || ::setuid(Nobody) != 0) {
                    ::_exit(126);
                }
            });
        }
        Start(process, environment);
        EXPECT_TRUE(WaitFor(process, [this] { return Panel() == PanelOnCurve; })) << qPrintable(Log());

        EXPECT_EQ(Stop(process), 0) << qPrintable(Log());
        const QString log = Log();
        EXPECT_EQ(log.count(QStringLiteral("Unable to write to ") + settings + u'\n'), 1) << qPrintable(log);
        EXPECT_EQ(log.count(QStringLiteral("Unable to write to")), 1) << qPrintable(log);
        EXPECT_EQ(Panel(), PanelAtStart);
    }

    static QStringList Entries(const QString& path) {
        return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    static constexpr uid_t Nobody = 65534;
};

// The folder is read-only, the file in it writable: only the folder refuses the replacement. The
// file and the folder stay as they were, with no temporary file left behind.
TEST_F(ProgramRunUnwritableSettingsTest, ReadOnlyFolder) {
    const QString settings = Path("ro/daylume.ini");
    const QByteArray content = "; kept by hand\n[Brightness]\nInterval=10\n[Other]\nKey=1\n";
    ASSERT_TRUE(QDir().mkpath(Path("ro")));
    WriteAll(settings, content);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(qPrintable(Path("ro")), Nobody, Nobody), 0);
        ASSERT_EQ(::chown(qPrintable(settings), Nobody, Nobody), 0);
    }
    ASSERT_EQ(::chmod(qPrintable(settings), 0644), 0);
    ASSERT_EQ(::chmod(qPrintable(Path("ro")), 0555), 0);
    // Writable again afterwards, so that a test run by a user can remove its folder.
    const auto writable = qScopeGuard([this] { ::chmod(qPrintable(Path("ro")), 0755); });

    RunAndExpectOneReport(settings, true);
    EXPECT_EQ(ReadAll(settings), content);
    EXPECT_EQ(Entries(Path("ro")), QStringList{QStringLiteral("daylume.ini")});
}

// The settings folder is a regular file: refused even to root. The file stays as it was.
TEST_F(ProgramRunUnwritableSettingsTest, FolderIsAFile) {
    WriteAll(Path("blocker"), "not a folder\n");
    RunAndExpectOneReport(Path("blocker/daylume.ini"), false);
    EXPECT_EQ(ReadAll(Path("blocker")), QByteArray("not a folder\n"));
}

// A laptop with the ddcci driver loaded, laid out as the kernel does: the panel (intel_backlight,
// behind the eDP connector) and an external monitor (ddcci7, under its i2c client) are both raw
// backlights, and the monitor sorts first.
class ProgramRunWithMonitorTest : public ProgramRunTest {
protected:
    void SetUp() override {
        ProgramRunTest::SetUp();
        const QString gpu = Path("sys/devices/pci0000:00/0000:00:02.0");
        panel = gpu + QStringLiteral("/drm/card0/card0-eDP-1/intel_backlight");
        monitor = gpu + QStringLiteral("/i2c-7/7-0037/ddcci7");
        ASSERT_TRUE(QDir().mkpath(Path("sys/class/backlight")));
        for (const auto& [folder, brightness] : {std::pair{panel, "62"}, std::pair{monitor, "70"}}) {
            ASSERT_TRUE(QDir().mkpath(folder));
            WriteAll(folder + QStringLiteral("/type"), "raw\n");
            WriteAll(folder + QStringLiteral("/max_brightness"), "100\n");
            WriteAll(folder + QStringLiteral("/brightness"), QByteArray(brightness) + '\n');
            ASSERT_TRUE(QFile::link(folder, Path("sys/class/backlight/") + QFileInfo(folder).fileName()));
        }
    }

    QProcessEnvironment WithSysfs() const {
        QProcessEnvironment environment = Environment();
        environment.remove(QStringLiteral("DAYLUME_BACKLIGHT"));
        return environment;
    }

    static QByteArray Brightness(const QString& folder) {
        return ReadAll(folder + QStringLiteral("/brightness")).trimmed();
    }

    QString panel;
    QString monitor;
};

// The curve goes to the panel and, shifted by its own offset, to the monitor; the monitor is never
// taken for the panel. The end gives each its own start value back.
TEST_F(ProgramRunWithMonitorTest, ThePanelAndTheMonitorFollowTheCurveAndEachGetsItsOwnBack) {
    ASSERT_TRUE(QDir().mkpath(Path("settings")));
    WriteAll(Path("settings/daylume.ini"), "[Monitor ddcci7]\nOffset=-10\n");
    QProcess process;
    Start(process, WithSysfs());
    EXPECT_TRUE(WaitFor(process, [&] { return Brightness(panel) == "37" && Brightness(monitor) == "27"; }))
        << Brightness(panel).constData() << " " << Brightness(monitor).constData() << qPrintable(Log());
    EXPECT_TRUE(Log().contains(QStringLiteral("ddcci7\" belongs to an external monitor"))) << qPrintable(Log());
    EXPECT_EQ(Stop(process), 0) << qPrintable(Log());
    EXPECT_EQ(Brightness(panel), "62");
    EXPECT_EQ(Brightness(monitor), "70");
    EXPECT_FALSE(QFile::exists(Path(StartRecord)));
    EXPECT_TRUE(ReadAll(Path("settings/daylume.ini")).contains("[Monitor ddcci7]\nOffset=-10\nFollows=1\n"))
        << ReadAll(Path("settings/daylume.ini")).constData();
}

// A run that is killed leaves both displays at the curve; the next one gives each back what the
// killed run found, not the curve value it finds.
TEST_F(ProgramRunWithMonitorTest, AKilledRunsDisplaysAreMendedByTheNext) {
    QProcess killed;
    Start(killed, WithSysfs());
    ASSERT_TRUE(WaitFor(killed, [&] { return Brightness(panel) == "37" && Brightness(monitor) == "37"; }))
        << qPrintable(Log());
    ASSERT_TRUE(WaitFor(killed, [this] { return ReadAll(Path(StartRecord)).contains("Monitor=ddcci7,70"); }))
        << ReadAll(Path(StartRecord)).constData();
    EXPECT_EQ(Stop(killed, SIGKILL), -1);

    QProcess next;
    Start(next, WithSysfs());
    EXPECT_TRUE(WaitFor(next, [this] { return Log().contains(QStringLiteral("monitor ddcci7 back")); }))
        << qPrintable(Log());
    EXPECT_EQ(Stop(next), 0) << qPrintable(Log());
    EXPECT_EQ(Brightness(panel), "62");
    EXPECT_EQ(Brightness(monitor), "70");
    EXPECT_FALSE(QFile::exists(Path(StartRecord)));
}

// A monitor plugged in while the program runs follows the curve from then on; what another program
// sets it to is kept as its offset; unplugged, it is let go, and what it showed at first waits in
// the start record for the run that finds it again.
TEST_F(ProgramRunWithMonitorTest, AMonitorThatComesAndGoesWhileRunning) {
    const QString plugged = Path("sys/class/backlight/ddcci7");
    ASSERT_TRUE(QFile::remove(plugged));
    QProcess process;
    Start(process, WithSysfs());
    ASSERT_TRUE(WaitFor(process, [&] { return Brightness(panel) == "37"; })) << qPrintable(Log());
    ASSERT_TRUE(QFile::link(monitor, plugged));
    ASSERT_TRUE(WaitFor(process, [&] { return Brightness(monitor) == "37"; })) << qPrintable(Log());

    WriteAll(monitor + QStringLiteral("/brightness"), "60\n");  // another program's hand
    EXPECT_TRUE(WaitFor(process, [&] { return ReadAll(Path("settings/daylume.ini")).contains("Offset=23"); }))
        << qPrintable(Log());

    ASSERT_TRUE(QFile::remove(plugged));
    EXPECT_TRUE(WaitFor(process, [&] { return Log().contains(QStringLiteral("monitor ddcci7 has gone")); }))
        << qPrintable(Log());
    EXPECT_EQ(Stop(process), 0) << qPrintable(Log());
    EXPECT_EQ(Brightness(panel), "62");
    EXPECT_EQ(Brightness(monitor), "60");
    EXPECT_TRUE(ReadAll(Path(StartRecord)).contains("Monitor=ddcci7,70")) << ReadAll(Path(StartRecord)).constData();
}

// A full disk (here: the program may write no file beyond 128 bytes) refuses every rewrite of a
// hand-edited settings file: the file stays as the user wrote it, comments and a section of its own
// included, and the run says so once while it runs and once at its end. Its standard error is a
// pipe here, which no file size limits.
TEST_F(ProgramRunUnwritableSettingsTest, AFullDiskLeavesAHandEditedFileAsItWas) {
    const QString settings = Path("settings/daylume.ini");
    const QByteArray content = "; kept by hand\n[Other]\nKey=1\n";
    ASSERT_TRUE(QDir().mkpath(Path("settings")));
    WriteAll(settings, content);
    QProcessEnvironment environment = Environment();
    environment.insert(QStringLiteral("DAYLUME_CONFIG"), settings);
    QProcess process;
    process.setChildProcessModifier([] {
        // Ignored, the signal stays ignored in the program: a write past the limit fails instead.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) {
            ::_exit(126);
        }
        limit.rlim_cur = 128;
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            ::_exit(126);
        }
    });
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(folder.path());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(Path("daylume"));
    ASSERT_TRUE(process.waitForStarted(WaitMs)) << qPrintable(process.errorString());
    QString log;
    const auto said = [&process, &log](const QString& text) {
        return [&process, &log, text] {
            log += QString::fromUtf8(process.readAllStandardError());
            return log.contains(text);
        };
    };
    // The place found is written a moment after the start.
    EXPECT_TRUE(WaitFor(process, said(QStringLiteral("the settings are not written")))) << qPrintable(log);
    EXPECT_EQ(ReadAll(settings), content);

    EXPECT_EQ(Stop(process), 0) << qPrintable(log);
    log += QString::fromUtf8(process.readAllStandardError());
    EXPECT_EQ(log.count(QStringLiteral("the settings are not written")), 1) << qPrintable(log);
    EXPECT_EQ(log.count(QStringLiteral("Unable to write to ") + settings + u'\n'), 1) << qPrintable(log);
    EXPECT_EQ(ReadAll(settings), content);
    EXPECT_EQ(Panel(), PanelAtStart);
    EXPECT_EQ(Entries(Path("settings")), QStringList{QStringLiteral("daylume.ini")});
}

#ifdef DAYLUME_E2E_HAVE_X11

// Xlib's default handler ends the process on an error; a window that goes away between a query
// and the next is no error here.
int IgnoreXErrors(Display*, XErrorEvent*) {
    return 0;
}

// A connection of the test's own to the private X server: the few window queries the checks need,
// a window manager's close request, and a minimal notification-area host that owns the tray
// selection, takes an icon's dock request and embeds the icon as a tray does (XEmbed).
class XClient {
public:
    // name empty: no connection (never the DISPLAY the test itself was started with).
    explicit XClient(const QString& name)
        : FDisplay(name.isEmpty() ? nullptr : XOpenDisplay(name.toLocal8Bit().constData())) {
        FPreviousHandler = XSetErrorHandler(IgnoreXErrors);
    }
    ~XClient() {
        if (FDisplay != nullptr) {
            XCloseDisplay(FDisplay);
        }
        XSetErrorHandler(FPreviousHandler);
    }
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    bool Open() const { return FDisplay != nullptr; }

    // The viewable top-level windows of process pid (no window manager: children of the root).
    std::vector<Window> ViewableTopLevels(qint64 pid) {
        std::vector<Window> found;
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(FDisplay, DefaultRootWindow(FDisplay), &root, &parent, &children, &count) != 0) {
            for (unsigned int i = 0; i < count; ++i) {
                if (Viewable(children[i]) && Pid(children[i]) == pid) {
                    found.push_back(children[i]);
                }
            }
            XFree(children);
        }
        return found;
    }

    bool Viewable(Window window) {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(FDisplay, window, &attributes) != 0 && attributes.map_state == IsViewable;
    }

    qint64 Pid(Window window) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        qint64 pid = -1;
        if (XGetWindowProperty(FDisplay, window, Intern("_NET_WM_PID"), 0, 1, False, XA_CARDINAL, &type, &format,
                               &count, &after, &data) == Success &&
            data != nullptr && format == 32 && count == 1) {
            pid = static_cast<qint64>(*reinterpret_cast<unsigned long*>(data));
        }
        if (data != nullptr) {
            XFree(data);
        }
        return pid;
    }

    // What a window manager and a user do to bring up a hint: the window gets the input focus and
    // the pointer comes to rest at (x, y) of the screen, arriving from a little way off.
    void Hover(Window window, int x, int y) {
        XSetInputFocus(FDisplay, window, RevertToParent, CurrentTime);
        const Window root = DefaultRootWindow(FDisplay);
        XWarpPointer(FDisplay, None, root, 0, 0, 0, 0, x - 8, y - 8);
        XFlush(FDisplay);
        XWarpPointer(FDisplay, None, root, 0, 0, 0, 0, x, y);
        XFlush(FDisplay);
    }

    // How the screen shows window (a child of the root): the share of its pixels in the commonest
    // colour, whether that colour is light, and whether dark pixels (text) lie on it.
    struct TLook {
        double CommonShare = 0;
        bool LightGround = false;
        bool DarkMarks = false;
    };
    TLook Look(Window window) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(FDisplay, window, &attributes) == 0 || attributes.width <= 0 ||
            attributes.height <= 0) {
            return {};
        }
        XImage* image = XGetImage(FDisplay, DefaultRootWindow(FDisplay), attributes.x, attributes.y,
                                  static_cast<unsigned>(attributes.width), static_cast<unsigned>(attributes.height),
                                  AllPlanes, ZPixmap);
        if (image == nullptr) {
            return {};
        }
        std::map<unsigned long, int> counts;
        int dark = 0;
        for (int y = 0; y < attributes.height; ++y) {
            for (int x = 0; x < attributes.width; ++x) {
                const unsigned long pixel = XGetPixel(image, x, y) & 0xFFFFFFUL;
                ++counts[pixel];
                const unsigned long luma = ((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF);
                dark += luma < 3 * 80 ? 1 : 0;
            }
        }
        XDestroyImage(image);
        const auto common = std::max_element(counts.begin(), counts.end(),
                                             [](const auto& a, const auto& b) { return a.second < b.second; });
        const unsigned long ground = common->first;
        TLook look;
        look.CommonShare = double(common->second) / (attributes.width * attributes.height);
        look.LightGround = ((ground >> 16) & 0xFF) + ((ground >> 8) & 0xFF) + (ground & 0xFF) > 3 * 160;
        look.DarkMarks = dark > 0;
        return look;
    }

    // A window manager's close button: WM_DELETE_WINDOW.
    void Close(Window window) {
        Send(window, Intern("WM_PROTOCOLS"), {static_cast<long>(Intern("WM_DELETE_WINDOW")), CurrentTime});
    }

    // Takes the tray selection of screen 0 and announces it, as a notification area does.
    bool HostTray() {
        const Window root = DefaultRootWindow(FDisplay);
        FTray = XCreateSimpleWindow(FDisplay, root, 0, 0, 64, 32, 0, 0, 0);
        XMapWindow(FDisplay, FTray);
        const Atom selection = Intern("_NET_SYSTEM_TRAY_S0");
        XSetSelectionOwner(FDisplay, selection, FTray, CurrentTime);
        if (XGetSelectionOwner(FDisplay, selection) != FTray) {
            return false;
        }
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = root;
        event.xclient.message_type = Intern("MANAGER");
        event.xclient.format = 32;
        event.xclient.data.l[0] = CurrentTime;
        event.xclient.data.l[1] = static_cast<long>(selection);
        event.xclient.data.l[2] = static_cast<long>(FTray);
        XSendEvent(FDisplay, root, False, StructureNotifyMask, &event);
        XFlush(FDisplay);
        return true;
    }

    // The window an icon asked to dock in the tray; 0 while none has asked.
    Window DockRequest() {
        while (XPending(FDisplay) > 0) {
            XEvent event{};
            XNextEvent(FDisplay, &event);
            constexpr long SystemTrayRequestDock = 0;
            if (event.type == ClientMessage && event.xclient.window == FTray &&
                event.xclient.message_type == Intern("_NET_SYSTEM_TRAY_OPCODE") &&
                event.xclient.data.l[1] == SystemTrayRequestDock) {
                FDocked = static_cast<Window>(event.xclient.data.l[2]);
            }
        }
        return FDocked;
    }

    // Puts icon into the tray and tells it so (XEMBED_EMBEDDED_NOTIFY, protocol version 0).
    void Embed(Window icon) {
        XReparentWindow(FDisplay, icon, FTray, 0, 0);
        constexpr long XEmbedEmbeddedNotify = 0;
        Send(icon, Intern("_XEMBED"), {CurrentTime, XEmbedEmbeddedNotify, 0, static_cast<long>(FTray), 0});
    }

private:
    Atom Intern(const char* name) { return XInternAtom(FDisplay, name, False); }

    void Send(Window window, Atom type, std::initializer_list<long> data) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = type;
        event.xclient.format = 32;
        int i = 0;
        for (const long value : data) {
            event.xclient.data.l[i++] = value;
        }
        XSendEvent(FDisplay, window, False, NoEventMask, &event);
        XFlush(FDisplay);
    }

    Display* FDisplay;
    XErrorHandler FPreviousHandler = nullptr;
    Window FTray = 0;
    Window FDocked = 0;
};

class ProgramRunOnXTest : public ProgramRunTest {
protected:
    void SetUp() override {
        ProgramRunTest::SetUp();
        if (!server.Installed()) {
            GTEST_SKIP() << qPrintable(server.Why());
        }
        ASSERT_TRUE(server.Started()) << qPrintable(server.Why());
        ASSERT_TRUE(x.Open());
    }

    QProcessEnvironment Environment() const {
        QProcessEnvironment environment = ProgramRunTest::Environment();
        environment.insert(QStringLiteral("DISPLAY"), server.DisplayName());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        return environment;
    }

    PrivateXServer server;
    XClient x{server.DisplayName()};
};

TEST_F(ProgramRunOnXTest, TheWindowIsMappedAndTheIconDocksInTheTray) {
    ASSERT_TRUE(x.HostTray());
    QProcess process;
    Start(process, Environment());
    const qint64 pid = process.processId();

    EXPECT_TRUE(WaitFor(process, [&] { return x.ViewableTopLevels(pid).size() == 1; })) << qPrintable(Log());
    Window icon = 0;
    EXPECT_TRUE(WaitFor(process, [&] { return (icon = x.DockRequest()) != 0; })) << qPrintable(Log());
    if (icon != 0) {
        EXPECT_EQ(x.Pid(icon), pid) << "the icon is a window of the program";
        x.Embed(icon);
        EXPECT_TRUE(WaitFor(process, [&] { return x.Viewable(icon); })) << "the docked icon shows itself";
    }
    // The curve is applied with a display as without one.
    EXPECT_TRUE(WaitFor(process, [this] { return Panel() == PanelOnCurve; })) << qPrintable(Log());
    EXPECT_EQ(Stop(process), 0) << qPrintable(Log());
}

// A start at login waits in the tray: its icon docks and the curve is applied, but no window shows.
TEST_F(ProgramRunOnXTest, AMinimizedStartWaitsInTheTray) {
    ASSERT_TRUE(x.HostTray());
    QProcess process;
    Start(process, Environment(), {QStringLiteral("--minimized")});
    const qint64 pid = process.processId();

    Window icon = 0;
    ASSERT_TRUE(WaitFor(process, [&] { return (icon = x.DockRequest()) != 0; })) << qPrintable(Log());
    x.Embed(icon);
    // The icon shows itself from the event loop, after everything the start asked of the X server:
    // a window shown at start would be on the screen by now.
    EXPECT_TRUE(WaitFor(process, [&] { return x.Viewable(icon); })) << qPrintable(Log());
    EXPECT_TRUE(WaitFor(process, [this] { return Panel() == PanelOnCurve; })) << qPrintable(Log());
    EXPECT_TRUE(x.ViewableTopLevels(pid).empty());
    EXPECT_EQ(Stop(process), 0) << qPrintable(Log());
}

// Without a tray nothing could bring a hidden window back: it shows as on any start.
TEST_F(ProgramRunOnXTest, AMinimizedStartWithoutATrayShowsTheWindow) {
    ASSERT_TRUE(QDir().mkpath(Path("settings")));
    WriteAll(Path("settings/daylume.ini"), "[Application]\nStartMinimized=1\n");
    QProcess process;
    Start(process, Environment());
    const qint64 pid = process.processId();
    EXPECT_TRUE(WaitFor(process, [&] { return x.ViewableTopLevels(pid).size() == 1; })) << qPrintable(Log());
    EXPECT_EQ(Stop(process), 0) << qPrintable(Log());
    EXPECT_TRUE(ReadAll(Path("settings/daylume.ini")).contains("StartMinimized=1")) << "a hand-set option is kept";
}

// The brightness sliders carry no labels: their hints are how a user tells them apart, so a hint
// has to be readable where it shows (dark text on a light ground), not a box of one colour.
TEST_F(ProgramRunOnXTest, AHintIsReadableOnTheScreen) {
    QProcess process;
    Start(process, Environment());
    const qint64 pid = process.processId();
    std::vector<Window> windows;
    ASSERT_TRUE(WaitFor(process, [&] {
        windows = x.ViewableTopLevels(pid);
        return windows.size() == 1;
    })) << qPrintable(Log());
    const Window mainWindow = windows.front();

    // The preview button of the interval group, on the private server's small screen.
    x.Hover(mainWindow, 103, 168);
    Window hint = 0;
    ASSERT_TRUE(WaitFor(process, [&] {
        for (const Window window : x.ViewableTopLevels(pid)) {
            hint = window != mainWindow ? window : hint;
        }
        return hint != 0;
    })) << "no hint came up";
    // Drawn once the program gets to it.
    XClient::TLook look;
    EXPECT_TRUE(WaitFor(process,
                        [&] {
                            // The last look of the box while it was there, for the message.
                            if (const XClient::TLook now = x.Look(hint); now.CommonShare > 0) {
                                look = now;
                            }
                            return look.LightGround && look.DarkMarks && look.CommonShare < 0.98;
                        }))
        << "ground " << (look.LightGround ? "light" : "dark") << ", text " << (look.DarkMarks ? "seen" : "none")
        << ", commonest colour " << look.CommonShare * 100 << " % of the box";
    EXPECT_EQ(Stop(process), 0) << qPrintable(Log());
}

// A settings file that cannot be written at the end. The user who closed the window is told in a
// box, and the program ends when the box is closed; a signal (the session ending, a kill) has
// nobody to answer a box, so the program says it on standard error and ends at once. Either way
// the panel is put back and the report is made once.
TEST_F(ProgramRunOnXTest, UnwritableSettingsAreReportedOnceInABoxOnlyToTheUser) {
    for (const bool byUser : {true, false}) {
        SCOPED_TRACE(byUser ? "closed by the user" : "ended by a signal");
        WriteAll(Path("panel"), PanelAtStart);
        WriteAll(Path("blocker"), "not a folder\n");
        QProcessEnvironment environment = Environment();
        environment.insert(QStringLiteral("DAYLUME_CONFIG"), Path("blocker/daylume.ini"));
        QProcess process;
        Start(process, environment);
        const qint64 pid = process.processId();
        std::vector<Window> windows;
        ASSERT_TRUE(WaitFor(process, [&] {
            windows = x.ViewableTopLevels(pid);
            return windows.size() == 1 && Panel() == PanelOnCurve;
        })) << qPrintable(Log());
        const Window mainWindow = windows.front();

        if (byUser) {
            x.Close(mainWindow);
            // The window closes and the box comes up in its place, with the panel already put back.
            ASSERT_TRUE(WaitFor(process, [&] {
                windows = x.ViewableTopLevels(pid);
                return windows.size() == 1 && windows.front() != mainWindow;
            })) << qPrintable(Log());
            EXPECT_EQ(Panel(), PanelAtStart);
            EXPECT_EQ(process.state(), QProcess::Running) << "the box waits for the user";
            x.Close(windows.front());
            EXPECT_TRUE(process.waitForFinished(WaitMs)) << "no further box after the first";
        } else {
            ::kill(static_cast<pid_t>(pid), SIGTERM);
            EXPECT_TRUE(process.waitForFinished(WaitMs)) << "no box holds the end up";
        }
        EXPECT_EQ(Stop(process), 0) << qPrintable(Log());
        EXPECT_EQ(Panel(), PanelAtStart);
        EXPECT_EQ(Log().count(QStringLiteral("Unable to write to ") + Path("blocker/daylume.ini") + u'\n'), 1)
            << qPrintable(Log());
        EXPECT_EQ(ReadAll(Path("blocker")), QByteArray("not a folder\n"));
    }
}

#else

TEST(ProgramRunOnXTest, NeedsX11) {
    GTEST_SKIP() << "built without X11: the window, the tray and the error box are not checked";
}

#endif  // DAYLUME_E2E_HAVE_X11

}  // namespace
