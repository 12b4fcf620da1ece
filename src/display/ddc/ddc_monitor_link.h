#pragma once

#include "display/ddc/ddc_api.h"
#include "display/monitor_link.h"

#include <QString>

#include <memory>
#include <optional>

// An external monitor the ddcci driver does not show, driven over DDC/CI on its i2c bus. It is
// opened on the first call and kept open; a call that fails drops it, so that the next one opens it
// afresh (a monitor that was unplugged and plugged in again, or that slept). The brightness is the
// monitor's VCP feature 0x10, in percent of the range the monitor reports.
class TDdcMonitorLink final : public MonitorLink {
public:
    // id and name as the caller knows them from the monitor's EDID (see StableId).
    TDdcMonitorLink(std::shared_ptr<DdcApi> api, int bus, QString id, QString name);
    ~TDdcMonitorLink() override;

    QString Id() const override { return FId; }
    QString Name() const override { return FName; }
    int I2cBus() const override { return FBus; }
    // Percent of the monitor's maximum, rounded; nothing when it does not answer or gives no range.
    std::optional<int> Read() override;
    // Writes percent of the maximum the last read found, rounded; a link that has read nothing yet
    // reads first. False when the monitor gives no range or did not take it.
    bool Write(int percent) override;

private:
    DdcHandle* Handle();
    // A call that failed: the handle is dropped, and the reason is logged unless it is the one
    // logged last (a monitor is asked again every half second while it is silent).
    void Fault(const QString& why);

    std::shared_ptr<DdcApi> FApi;
    int FBus;
    QString FId;
    QString FName;
    std::unique_ptr<DdcHandle> FHandle;
    std::optional<int> FMax;
    QString FLoggedWhy;
};
