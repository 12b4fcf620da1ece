// What one poll of the display component costs when nothing changes: the power source read from a
// sysfs tree of a laptop on mains power, the screen-saver state remembered from notifications.

#include "display/lcd_device.h"
#include "display/sys_display.h"
#include "display/sysfs/sysfs_power_source.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// QFile creates a missing file but not missing directories, so the parent path is made first;
// without it no attribute file would be written.
void Put(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(text);
    }
}

void BM_CheckSystemState(benchmark::State& state) {
    QTemporaryDir root;
    // Each value ends in a newline, as the kernel's own sysfs attributes do, so the reader meets
    // the same text as on a real machine.
    Put(root.filePath(QStringLiteral("class/power_supply/AC/type")), "Mains\n");
    Put(root.filePath(QStringLiteral("class/power_supply/AC/online")), "1\n");
    Put(root.filePath(QStringLiteral("class/power_supply/BAT0/type")), "Battery\n");
    // In sysfs, System scope marks a battery that powers the machine itself, as opposed to one
    // inside a peripheral.
    Put(root.filePath(QStringLiteral("class/power_supply/BAT0/scope")), "System\n");
    Put(root.filePath(QStringLiteral("class/power_supply/BAT0/present")), "1\n");
    Put(root.filePath(QStringLiteral("class/power_supply/BAT0/status")), "Charging\n");

    // Built once, outside the timed loop, and declared after root, so it is destroyed before the
    // temporary tree is deleted.
    TSysDisplay display(std::make_unique<TUnavailableLcdDevice>(), std::make_unique<TSysfsPowerSource>(root.path()),
                        nullptr, nullptr);
    for (auto _ : state) {
        display.CheckSystemState();
    }
    // Checked after the loop, so the check adds nothing to the measured time.
    if (display.InBattery()) {
        state.SkipWithError("the fake laptop should be on mains power");
    }
}
BENCHMARK(BM_CheckSystemState);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
