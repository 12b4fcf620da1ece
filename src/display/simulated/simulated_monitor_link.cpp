/*
 * Serves a monitor's brightness from a state file, parsed afresh on each read and replaced after a
 * delay on each write, with no value cached in between.
 */
#include "display/simulated/simulated_monitor_link.h"

#include "core/translation.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <thread>

TSimulatedMonitorLink::TSimulatedMonitorLink(QString stateFile, std::chrono::milliseconds writeTime)
    : FStateFile(std::move(stateFile)), FWriteTime(writeTime) {}

QString TSimulatedMonitorLink::Name() const {
    return Translate("Simulated monitor");
}

std::optional<int> TSimulatedMonitorLink::Read() {
    QFile file(FStateFile);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray line = file.read(64).trimmed();
        bool ok = false;
        // With the newline trimmed, "value=70" gives 70, while "value=70%" fails to convert and
        // "value=101" fails the range check, so both end at 50.
        const int value = line.startsWith("value=") ? line.mid(6).toInt(&ok) : 0;
        if (ok && value >= 0 && value <= 100) {
            return value;
        }
    }
    return 50;
}

bool TSimulatedMonitorLink::Write(int percent) {
    // As long as a monitor takes over i2c; this runs on the monitor's own thread.
    std::this_thread::sleep_for(FWriteTime);
    QSaveFile file(FStateFile);
    const QByteArray text = "value=" + QByteArray::number(std::clamp(percent, 0, 100)) + '\n';
    // The new text replaces the old file only at commit(); when open or write fails, commit() is
    // not reached and the old state stays.
    return file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && file.write(text) == text.size() && file.commit();
}
