// What the interpreter costs at start: the time from loading the library to the end of the first
// location query (bundled geoapi.py, network lookup off), and the resident memory it adds. The
// interpreter can start only once per process, so each run is one sample; run it a few times:
//
//   for i in 1 2 3 4 5; do build/benchmarks/daylume_script_start; done
#include "core/app_state.h"
#include "scripting/console_io.h"
#include "scripting/location_query.h"
#include "scripting/python.h"
#include "scripting/python_library.h"
#include "scripting/script_functions.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <cstdlib>

namespace {

// Resident set size in KiB, from /proc/self/status.
long ResidentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').first().toLong();
        }
    }
    return -1;
}

class TNoProxy final : public ProxySource {
public:
    std::optional<QString> SystemProxy() override { return std::nullopt; }
};

}  // namespace

int main(int argc, char** argv) {
    setenv("DAYLUME_GEOIP_URL", "", 1);
    QCoreApplication app(argc, argv);
    const long before = ResidentKiB();
    QElapsedTimer timer;
    timer.start();

    TPython::TOptions options;
    options.ExecutablePath = QCoreApplication::applicationFilePath();
    options.ModulePaths = {QStringLiteral(DAYLUME_RESOURCES_DIR)};
    options.LibraryName = DefaultPythonLibraryName();
    TPython python(options);
    const qint64 loaded = timer.nsecsElapsed();

    TAppState state;
    state.Geo = {52.52f, 13.405f, QStringLiteral("Berlin")};
    state.BrightnessMin = 15;
    state.BrightnessMax = 85;
    TConsoleLines console;
    TScriptContext scripts(state);
    SetupScriptModule(&python, scripts, &console);
    TNoProxy proxy;
    TLocationQuery query(&python, state, proxy);
    query.QueryInfo();
    const qint64 queried = timer.nsecsElapsed();
    const long after = ResidentKiB();

    std::printf("interpreter loaded and started: %.1f ms\n", loaded / 1e6);
    std::printf("library load to end of first query: %.1f ms (%zu rows, %zu slots)\n", queried / 1e6,
                state.SunTimes.size(), state.CurveValues.size());
    std::printf("resident memory added: %ld KiB (%ld -> %ld)\n", after - before, before, after);
    for (const QString& line : console.Lines()) {
        std::printf("console: %s\n", qUtf8Printable(line));
    }
    return state.SunTimes.empty() ? 1 : 0;
}
