#pragma once

#include "display/monitor_link.h"

#include <QString>

#include <chrono>
#include <optional>

// A monitor for machines without one beside them, for demonstrations, end-to-end tests and the
// benchmarks: its brightness lives in a small text file of one line, "value=<percent>" (50 when the
// file is missing or does not read), rewritten whole on every write so that another process can
// watch it. Each write takes writeTime, as a monitor's link does.
class TSimulatedMonitorLink final : public MonitorLink {
public:
    TSimulatedMonitorLink(QString stateFile, std::chrono::milliseconds writeTime);

    QString Id() const override { return QStringLiteral("simulated-monitor"); }
    QString Name() const override;
    int I2cBus() const override { return -1; }
    std::optional<int> Read() override;
    bool Write(int percent) override;

private:
    QString FStateFile;
    std::chrono::milliseconds FWriteTime;
};
