// What the room's light does to the panel of the real program: the built program runs with a
// stand-in sensor service on a system bus of this process's own, on the simulated panel, and every
// write to the panel's state file is recorded (inotify: the file is replaced on each write).
//
//   build/benchmarks/daylume_room_light_run [jumpy|step|steady|all]
//
// - jumpy: 300 lux while the program settles, then a sensor that jumps between 0.03 and 1000 lux
//   twice a second for three minutes: the writes and the changes (one change is one fade, writes
//   less than FadeMs + 300 ms apart) in the first minute and in all three, when they began, and how
//   many went back the way the one before came; then a steady 5000 lux, told once (a sensor that
//   reports only on change), and how long until the panel followed it.
// - step: 50 lux while the program settles, then 5000 lux: how long until the panel showed the
//   value it then kept for 15 s.
// - steady: 300 lux, and the same run with AmbientLight=0: CPU time and wake-ups of the program
//   over a minute once it has settled (schedstat and context switches of all its threads).
//
// The curve holds 37 in every slot (the stand-in script of the end-to-end tests, with their clock
// at about noon), limits 15 and 85, fades of a second. One run, one figure each; nothing is timed against a goal here.
#include "e2e/program_run.h"
#include "fakes/fake_sensor_proxy.h"
#include "fakes/private_bus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

#include <sys/inotify.h>
#include <unistd.h>

namespace {

struct TWrite {
    qint64 Ms;
    int Value;
};

void Spin(int ms) {
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ::usleep(2000);
    }
}

// CPU nanoseconds and context switches of all the process's threads.
std::pair<qint64, qint64> Cost(qint64 pid) {
    qint64 cpu = 0;
    qint64 switches = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile sched(tasks.filePath(task + QStringLiteral("/schedstat")));
        if (sched.open(QIODevice::ReadOnly)) {
            cpu += sched.readAll().split(' ').value(0).toLongLong();
        }
        QFile status(tasks.filePath(task + QStringLiteral("/status")));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : status.readAll().split('\n')) {
                if (line.contains("ctxt_switches:")) {
                    switches += line.split(':').value(1).trimmed().toLongLong();
                }
            }
        }
    }
    return {cpu, switches};
}

// One run of the program in a folder of its own, its panel's writes recorded from the start.
class TRun {
public:
    TRun(const QString& busAddress, const QByteArray& settings) {
        const QString exe = FFolder.filePath(QStringLiteral("daylume"));
        QFile::copy(QStringLiteral(DAYLUME_EXECUTABLE), exe);
        Write(QStringLiteral("geoapi.py"), Script);
        Write(QStringLiteral("panel"), "ac=62\ndc=41\n");
        QDir().mkpath(FFolder.filePath(QStringLiteral("settings")));
        Write(QStringLiteral("settings/daylume.ini"), settings);
        FInotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        inotify_add_watch(FInotify, FFolder.path().toLocal8Bit().constData(), IN_MOVED_TO | IN_CLOSE_WRITE);
        FNotifier = std::make_unique<QSocketNotifier>(FInotify, QSocketNotifier::Read);
        QObject::connect(FNotifier.get(), &QSocketNotifier::activated, [this] { Drain(); });

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DAYLUME_CONFIG"), FFolder.filePath(QStringLiteral("settings/daylume.ini")));
        environment.insert(QStringLiteral("DAYLUME_BACKLIGHT"), QStringLiteral("simulated"));
        environment.insert(QStringLiteral("DAYLUME_SIMULATED_STATE"), FFolder.filePath(QStringLiteral("panel")));
        environment.insert(QStringLiteral("DAYLUME_SYSFS_ROOT"), FFolder.filePath(QStringLiteral("sys")));
        environment.insert(QStringLiteral("DAYLUME_GEOIP_URL"), QString());
        environment.insert(QStringLiteral("TZ"), NoonTimeZone());
        environment.insert(QStringLiteral("HOME"), FFolder.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), FFolder.path());
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           QStringLiteral("unix:path=") + FFolder.filePath(QStringLiteral("no-bus")));
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), busAddress);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        FProcess.setProcessEnvironment(environment);
        FProcess.setWorkingDirectory(FFolder.path());
        FProcess.setStandardOutputFile(FFolder.filePath(QStringLiteral("stdout.log")));
        FProcess.setStandardErrorFile(FFolder.filePath(QStringLiteral("stderr.log")));
        FClock.start();
        FProcess.start(exe, {});
        FProcess.waitForStarted();
    }

    ~TRun() {
        ::kill(static_cast<pid_t>(FProcess.processId()), SIGTERM);
        const QDeadlineTimer deadline(10000);
        while (FProcess.state() != QProcess::NotRunning && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            FProcess.waitForFinished(5);
        }
        ::close(FInotify);
    }

    qint64 Now() const { return FClock.elapsed(); }
    qint64 Pid() const { return FProcess.processId(); }
    const std::vector<TWrite>& Writes() const { return FWrites; }

private:
    void Write(const QString& name, const QByteArray& bytes) {
        QFile file(FFolder.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    }

    void Drain() {
        alignas(inotify_event) char buffer[4096];
        bool panel = false;
        for (ssize_t n; (n = ::read(FInotify, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && qstrcmp(event->name, "panel") == 0 && (event->mask & IN_MOVED_TO) != 0) {
                    panel = true;
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        if (panel) {
            QFile file(FFolder.filePath(QStringLiteral("panel")));
            if (file.open(QIODevice::ReadOnly)) {
                const QByteArray text = file.readAll();
                const int from = text.indexOf("ac=") + 3;
                FWrites.push_back({Now(), text.mid(from, text.indexOf('\n', from) - from).toInt()});
            }
        }
    }

    QTemporaryDir FFolder;
    QProcess FProcess;
    QElapsedTimer FClock;
    int FInotify = -1;
    std::unique_ptr<QSocketNotifier> FNotifier;
    std::vector<TWrite> FWrites;
};

// Writes between from and to, as fades: a new change begins after a pause of more than gapMs.
struct TChanges {
    int Writes = 0;
    std::vector<int> Targets;  // the value each change ended at
    int Reversals = 0;         // changes that went back the way the one before came
};

TChanges Changes(const std::vector<TWrite>& writes, qint64 from, qint64 to, int before, qint64 gapMs) {
    TChanges result;
    std::optional<qint64> last;
    int previous = before;
    int direction = 0;
    for (const TWrite& write : writes) {
        if (write.Ms < from || write.Ms > to) {
            continue;
        }
        ++result.Writes;
        if (!last || write.Ms - *last > gapMs) {
            result.Targets.push_back(write.Value);
        } else {
            result.Targets.back() = write.Value;
        }
        last = write.Ms;
    }
    for (const int target : result.Targets) {
        const int now = target > previous ? 1 : target < previous ? -1 : 0;
        if (now != 0 && direction != 0 && now != direction) {
            ++result.Reversals;
        }
        if (now != 0) {
            direction = now;
        }
        previous = target;
    }
    return result;
}

int LastBefore(const std::vector<TWrite>& writes, qint64 ms, int otherwise) {
    int value = otherwise;
    for (const TWrite& write : writes) {
        if (write.Ms < ms) {
            value = write.Value;
        }
    }
    return value;
}

QByteArray Settings(bool ambient = true) {
    return QByteArray("[Brightness]\nBrightnessMin=15\nBrightnessMax=85\nAmbientLight=") + (ambient ? "1" : "0") +
           "\n[GeoInfo]\nSystemLocation=0\n";
}

void Jumpy(FakeSensorProxy& sensor, const QString& address) {
    sensor.SetLevel(300);
    TRun run(address, Settings());
    Spin(8000);
    const qint64 from = run.Now();
    bool dark = true;
    QTimer jumps;
    QObject::connect(&jumps, &QTimer::timeout, [&] {
        sensor.SetLevel(dark ? 0.03 : 1000);
        dark = !dark;
    });
    jumps.start(500);
    Spin(180000);
    jumps.stop();
    // The jumping ends on a steady 5000 lux, told once, as a sensor that reports only on change.
    const qint64 still = run.Now();
    sensor.SetLevel(5000);
    Spin(90000);
    const int before = LastBefore(run.Writes(), from, 62);
    for (const qint64 minutes : {1, 3}) {
        const TChanges changes = Changes(run.Writes(), from, from + minutes * 60000, before, 1300);
        std::printf(
            "jumpy 0.03/1000 lux every 500 ms, first %lld min: panel at %d%% before, %d writes, %zu changes, "
            "%d reversals; changes (s:value):",
            static_cast<long long>(minutes), before, changes.Writes, changes.Targets.size(), changes.Reversals);
        std::optional<qint64> last;
        for (const TWrite& write : run.Writes()) {
            if (write.Ms >= from && write.Ms <= from + minutes * 60000 && (!last || write.Ms - *last > 1300)) {
                std::printf(" %.1f", (write.Ms - from) / 1000.0);
            }
            if (write.Ms >= from) {
                last = write.Ms;
            }
        }
        for (const int target : changes.Targets) {
            std::printf(" >%d", target);
        }
        std::printf("\n");
    }
    const std::vector<TWrite>& writes = run.Writes();
    const int final = writes.empty() ? before : writes.back().Value;
    for (const TWrite& write : writes) {
        if (write.Ms >= still && write.Value == final) {
            std::printf("then a steady 5000 lux, told once: the panel went to %d%% after %.1f s\n", final,
                        (write.Ms - still) / 1000.0);
            return;
        }
    }
    std::printf("then a steady 5000 lux, told once: the panel stayed at %d%% for 90 s\n", final);
}

void Step(FakeSensorProxy& sensor, const QString& address) {
    sensor.SetLevel(50);
    TRun run(address, Settings());
    Spin(12000);
    const qint64 from = run.Now();
    const int before = LastBefore(run.Writes(), from, 62);
    sensor.SetLevel(5000);
    Spin(25000);
    const std::vector<TWrite>& writes = run.Writes();
    const int final = writes.empty() ? before : writes.back().Value;
    qint64 followed = -1;
    for (const TWrite& write : writes) {
        if (write.Ms >= from && write.Value == final) {
            followed = write.Ms - from;
            break;
        }
    }
    const TChanges changes = Changes(writes, from, run.Now(), before, 1300);
    std::printf("step 50 -> 5000 lux: panel %d%% -> %d%% after %.1f s (%zu changes, %d writes)\n", before, final,
                followed / 1000.0, changes.Targets.size(), changes.Writes);
}

void Steady(FakeSensorProxy& sensor, const QString& address, bool ambient) {
    sensor.SetLevel(300);
    TRun run(address, Settings(ambient));
    Spin(10000);
    const auto [cpu0, switches0] = Cost(run.Pid());
    const qint64 from = run.Now();
    Spin(60000);
    const auto [cpu1, switches1] = Cost(run.Pid());
    const double seconds = (run.Now() - from) / 1000.0;
    std::printf("steady 300 lux, AmbientLight=%d: %.2f ms CPU per minute, %.2f wake-ups/s, %zu panel writes\n",
                ambient ? 1 : 0, (cpu1 - cpu0) / 1e6 * 60 / seconds, (switches1 - switches0) / seconds,
                Changes(run.Writes(), from, run.Now(), 0, 1300).Targets.size());
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString what = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("all");
    PrivateBus bus;
    if (!bus.Started()) {
        std::fprintf(stderr, "no bus: %s\n", qPrintable(bus.Why()));
        return 1;
    }
    QDBusConnection connection = QDBusConnection::connectToBus(bus.Address(), QStringLiteral("sensor"));
    FakeSensorProxy sensor;
    if (!sensor.Serve(connection)) {
        std::fprintf(stderr, "the stand-in sensor cannot be served\n");
        return 1;
    }
    if (what == u"all" || what == u"jumpy") {
        Jumpy(sensor, bus.Address());
    }
    if (what == u"all" || what == u"step") {
        Step(sensor, bus.Address());
    }
    if (what == u"all" || what == u"steady") {
        Steady(sensor, bus.Address(), true);
        Steady(sensor, bus.Address(), false);
    }
    return 0;
}
