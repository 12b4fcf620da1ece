/*
 * Finds external monitors by reading the drm connector folders in sysfs, without sending anything
 * to a monitor. Each connector that passes the filters becomes a record of its bus, EDID and
 * device access. The link builder takes these records, drops the buses already driven and sorts
 * the rest by access: an open bus gives a link, a closed one a name with advice. Nothing is kept
 * between calls, so a later look sees the connectors and permissions as they are then.
 */
#include "display/ddc/ddc_discovery.h"

#include "core/text_format.h"
#include "core/translation.h"
#include "display/ddc/ddc_monitor_link.h"
#include "display/edid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <cerrno>

#include <unistd.h>

namespace {

// The types of the connectors a built-in panel sits on; its backlight is the panel's business.
bool IsPanelConnector(const QString& type) {
    return type == u"eDP" || type == u"LVDS" || type == u"DSI";
}

// The file's text ends in a newline, hence the trim. The whole word is compared because
// "disconnected" contains "connected" too. A status that cannot be opened counts as not connected.
bool IsConnected(const QString& connector) {
    QFile status(connector + QStringLiteral("/status"));
    return status.open(QIODevice::ReadOnly) && status.read(64).trimmed() == "connected";
}

// The bus a connector names, as EdidForI2cBus looks for it: the name its "ddc" link ends in (the
// link is not followed), else an i2c adapter folder inside it (the aux channel of a DisplayPort
// connector on drivers that make no link); -1 without either.
int ConnectorBus(const QString& connector) {
    static const QRegularExpression adapter(QStringLiteral("^i2c-(\\d+)$"));
    const QFileInfo ddc(connector + QStringLiteral("/ddc"));
    // A link decides alone: when its target does not end in i2c-<n>, the answer is -1 and the
    // folders below are not tried. Example: a target ending in "i2c-4" gives 4.
    if (ddc.isSymLink()) {
        const QRegularExpressionMatch match = adapter.match(QFileInfo(ddc.symLinkTarget()).fileName());
        return match.hasMatch() ? match.captured(1).toInt() : -1;
    }
    for (const QString& name : QDir(connector).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (const QRegularExpressionMatch match = adapter.match(name); match.hasMatch()) {
            return match.captured(1).toInt();
        }
    }
    return -1;
}

// errno has a meaning only after access has failed, so success returns first. Any error other than
// ENOENT counts as Denied.
TI2cAccess AccessOf(const QString& device) {
    if (::access(QFile::encodeName(device).constData(), R_OK | W_OK) == 0) {
        return TI2cAccess::Open;
    }
    return errno == ENOENT ? TI2cAccess::Missing : TI2cAccess::Denied;
}

}  // namespace

std::vector<TDdcConnector> FindDdcConnectors(const QString& sysfsRoot, const QString& devDir) {
    // card<n>-<type>-<n>; the cards themselves and the render nodes sit beside the connectors.
    static const QRegularExpression connectorName(QStringLiteral("^card\\d+-(.+)-\\d+$"));
    std::vector<TDdcConnector> found;
    const QDir drm(sysfsRoot + QStringLiteral("/class/drm"));
    for (const QString& name : drm.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        // The greedy group keeps dashes inside the type: "card0-HDMI-A-1" captures "HDMI-A", while
        // "card0-eDP-1" captures "eDP" and is skipped as a panel. A bare "card0" does not match at
        // all.
        const QRegularExpressionMatch match = connectorName.match(name);
        if (!match.hasMatch() || IsPanelConnector(match.captured(1))) {
            continue;
        }
        const QString connector = drm.filePath(name);
        if (!IsConnected(connector)) {
            continue;
        }
        const int bus = ConnectorBus(connector);
        if (bus < 0) {
            continue;
        }
        // A monitor without an EDID or without access to its bus is still recorded; the caller
        // decides what becomes of it.
        found.push_back(TDdcConnector{
            .Bus = bus,
            .Connector = name,
            .Edid = EdidForI2cBus(sysfsRoot, bus).value_or(QByteArray()),
            .Access = AccessOf(devDir + QStringLiteral("/i2c-") + QString::number(bus)),
        });
    }
    return found;
}

QString I2cAccessHint(const std::vector<TDdcConnector>& connectors) {
    bool missing = false;
    QStringList denied;
    for (const TDdcConnector& connector : connectors) {
        // Missing devices share one cause, so a flag is enough; denied ones are collected to be
        // named one by one.
        missing = missing || connector.Access == TI2cAccess::Missing;
        if (connector.Access == TI2cAccess::Denied) {
            denied.append(QStringLiteral("/dev/i2c-") + QString::number(connector.Bus));
        }
    }
    QStringList lines;
    if (missing) {
        lines.append(
            Translate("The kernel module i2c-dev is not loaded, so an external monitor cannot be driven over "
                      "DDC/CI. Load it with \"sudo modprobe i2c-dev\"; to have it loaded at every start, put "
                      "a line \"i2c-dev\" into /etc/modules-load.d/i2c-dev.conf."));
    }
    for (const QString& device : denied) {
        lines.append(FormatText(Translate("%s is not open to you, so the monitor on it cannot be driven over DDC/CI."),
                                {device}));
    }
    // The remedy is the same for all denied devices and is added once after them. One missing and
    // two denied devices thus give four lines.
    if (!denied.isEmpty()) {
        lines.append(
            Translate("Debian's package ddcutil brings the rule that opens these devices to the user at the seat; "
                      "or join the group i2c (\"sudo adduser $USER i2c\"). Then log in again."));
    }
    return lines.join(u'\n');
}

TFoundMonitors CreateDdcMonitorLinks(const QString& sysfsRoot, const QString& devDir, const std::set<int>& takenBuses,
                                     const std::shared_ptr<DdcApi>& api) {
    TFoundMonitors found;
    for (const TDdcConnector& connector : FindDdcConnectors(sysfsRoot, devDir)) {
        // Skipped before access is looked at, so a monitor that is already driven is not reported
        // as closed either.
        if (takenBuses.contains(connector.Bus)) {
            continue;
        }
        const std::optional<TMonitorIdentity> identity = ParseEdid(connector.Edid);
        const QString ownName = identity ? identity->Name : QString();
        if (connector.Access != TI2cAccess::Open) {
            // The hint is made from this connector alone, so its text speaks only of this
            // monitor's bus.
            found.Closed.push_back({ownName.isEmpty() ? connector.Connector : ownName, I2cAccessHint({connector})});
            continue;
        }
        // The id falls back to the bus when the EDID cannot be parsed. An EDID that parses but
        // holds no name still gives a StableId, which then serves as the name too.
        const QString id = identity ? StableId(*identity) : QStringLiteral("i2c-") + QString::number(connector.Bus);
        found.Links.push_back(
            std::make_unique<TDdcMonitorLink>(api, connector.Bus, id, ownName.isEmpty() ? id : ownName));
    }
    return found;
}
