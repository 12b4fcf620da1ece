#pragma once

#include "display/monitor_link.h"

#include <QString>

#include <optional>

// An external monitor as the ddcci driver shows it: a backlight folder under
// /sys/class/backlight (ddcci7) whose device sits under the monitor's i2c client (7-0037). Its
// brightness file is written directly; each write travels over i2c inside the kernel and takes as
// long as the monitor does, which is why it runs on the monitor's own thread (see TMonitor).
class TSysfsMonitorLink final : public MonitorLink {
public:
    // deviceDir: <sysfs>/class/backlight/<name>; resolvedPath: the folder with its links resolved,
    // which tells the i2c bus; sysfsRoot: <sysfs>, where the drm connector on that bus tells the
    // monitor's EDID. Without an EDID the id and the name are the device's name.
    TSysfsMonitorLink(QString deviceDir, const QString& resolvedPath, const QString& sysfsRoot);

    QString Id() const override { return FId; }
    QString Name() const override { return FName; }
    int I2cBus() const override { return FBus; }
    QString Device() const override { return FDevice; }
    std::optional<int> Read() override;
    bool Write(int percent) override;

    // The i2c bus of the first i2c client (<bus>-<address>) in a resolved sysfs path; -1 without.
    static int BusOf(const QString& resolvedPath);

private:
    std::optional<int> ReadNumber(const QString& attribute) const;

    QString FDeviceDir;
    QString FDevice;
    QString FName;
    QString FId;
    int FBus = -1;
};
