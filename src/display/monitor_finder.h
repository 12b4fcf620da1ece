#pragma once

#include "display/monitor_link.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

class MonitorWatch;
class TMonitors;

// Keeps the monitors driven in line with the monitors there are: it looks for them at start, again
// a moment after the system tells of a connector, bus or backlight that came or went, and after a
// wake; and it has a monitor read again when the system tells that something set it.
class TMonitorFinder final : public QObject {
    Q_OBJECT

public:
    using TFind = std::function<TFoundMonitors()>;
    using TCreateWatch = std::function<std::unique_ptr<MonitorWatch>()>;

    // How long the devices are let settle after an event before they are looked at: one plug
    // brings a burst of events (the connector, its i2c bus, the ddcci driver's backlight).
    static constexpr std::chrono::milliseconds Settle{1000};

    // find: the links to the monitors there are now; createWatch (may be unset, or make nothing:
    // nothing tells) makes what says when to look again. Looks once at once.
    TMonitorFinder(TMonitors& monitors, TFind find, const TCreateWatch& createWatch, QObject* parent = nullptr);
    ~TMonitorFinder() override;

    // Looks again after Settle.
    void LookAgain();

private:
    void Look();

    TMonitors& FMonitors;
    TFind FFind;
    std::unique_ptr<MonitorWatch> FWatch;
    QTimer FSettle;
};
