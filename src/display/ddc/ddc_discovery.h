#pragma once

#include "display/ddc/ddc_api.h"
#include "display/monitor_link.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <set>
#include <vector>

// Whether this user can talk to a monitor on its i2c bus, by the device /dev/i2c-<bus>.
enum class TI2cAccess {
    Open,     // it exists and is readable and writable
    Missing,  // there is no such device: the i2c-dev module is not loaded
    Denied,   // it exists, but not for this user
};

// An external monitor plugged into a drm connector that names the i2c bus it talks on.
struct TDdcConnector {
    int Bus = -1;
    QString Connector;  // the connector's folder name, e.g. "card0-HDMI-A-1"
    QByteArray Edid;    // the monitor's EDID as EdidForI2cBus reads it; empty when it has none
    TI2cAccess Access = TI2cAccess::Missing;
};

// The monitors on the connectors under <sysfsRoot>/class/drm (card<n>-<type>-<n>, by name) whose
// status is "connected", that are not a built-in panel's (eDP, LVDS, DSI), and that name an i2c
// bus by their "ddc" link or, without it, by an i2c-<bus> folder inside; each with the access this
// user has to <devDir>/i2c-<bus>. sysfsRoot is "/sys" and devDir "/dev" outside tests.
std::vector<TDdcConnector> FindDdcConnectors(const QString& sysfsRoot, const QString& devDir);

// What the user can do about the monitors whose bus is not open to them (translated, several lines);
// empty when every one is open. The caller leaves out monitors that are driven another way.
QString I2cAccessHint(const std::vector<TDdcConnector>& connectors);

// The monitors FindDdcConnectors finds on buses not among takenBuses (those the ddcci driver
// already drives), in one look: a link for each whose bus is open, its id the StableId of its EDID,
// or "i2c-<bus>" without one, its name the EDID's name, or the id (nothing is opened yet); and for
// each whose bus is closed, its name (the EDID's, else the connector's) with I2cAccessHint's text.
TFoundMonitors CreateDdcMonitorLinks(const QString& sysfsRoot, const QString& devDir, const std::set<int>& takenBuses,
                                     const std::shared_ptr<DdcApi>& api);
