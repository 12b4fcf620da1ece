/*
 * Presents one backlight folder of sysfs as a monitor whose brightness is read and written in
 * percent. The constructor settles the identity once: the resolved path gives the i2c bus, the bus
 * leads to an EDID, and the EDID gives the id and perhaps a name. Read and Write open the
 * attribute files afresh on each call and keep no brightness in between.
 */
#include "display/sysfs/sysfs_monitor_link.h"

#include "display/edid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

TSysfsMonitorLink::TSysfsMonitorLink(QString deviceDir, const QString& resolvedPath, const QString& sysfsRoot)
    : FDeviceDir(QDir::cleanPath(deviceDir)),
      FDevice(QFileInfo(FDeviceDir).fileName()),
      FName(FDevice),
      FBus(BusOf(resolvedPath)) {
    // The device's name changes with the order the driver found the monitors in; what stays is
    // what the monitor tells of itself.
    FId = FName;
    const std::optional<QByteArray> edid = EdidForI2cBus(sysfsRoot, FBus);
    // A missing or unparsable EDID leaves both at the device's name; one without a monitor name
    // replaces only the id.
    if (const std::optional<TMonitorIdentity> identity = edid ? ParseEdid(*edid) : std::nullopt) {
        FId = StableId(*identity);
        if (!identity->Name.isEmpty()) {
            FName = identity->Name;
        }
    }
}

int TSysfsMonitorLink::BusOf(const QString& resolvedPath) {
    static const QRegularExpression client(QStringLiteral("^(\\d+)-[0-9a-f]{4}$"));
    // In ".../i2c-7/7-0037/..." the anchored pattern passes over "i2c-7" and takes 7 from
    // "7-0037".
    for (const QString& part : resolvedPath.split(u'/', Qt::SkipEmptyParts)) {
        if (const QRegularExpressionMatch match = client.match(part); match.hasMatch()) {
            return match.captured(1).toInt();
        }
    }
    return -1;
}

std::optional<int> TSysfsMonitorLink::ReadNumber(const QString& attribute) const {
    QFile file(FDeviceDir + u'/' + attribute);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    bool ok = false;
    const int value = file.read(64).trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

std::optional<int> TSysfsMonitorLink::Read() {
    const std::optional<int> max = ReadNumber(QStringLiteral("max_brightness"));
    const std::optional<int> raw = ReadNumber(QStringLiteral("brightness"));
    if (!max || *max <= 0 || !raw) {
        return std::nullopt;
    }
    // Adding half of max rounds halves up: raw 1 of 8 gives (100 + 4) / 8 = 13. The 64-bit product
    // cannot overflow for a large max.
    return static_cast<int>((qint64{100} * std::clamp(*raw, 0, *max) + *max / 2) / *max);
}

bool TSysfsMonitorLink::Write(int percent) {
    const std::optional<int> max = ReadNumber(QStringLiteral("max_brightness"));
    if (!max || *max <= 0) {
        return false;
    }
    // 50 % of 255 gives (12750 + 50) / 100 = 128. Unlike TSysfsBacklight, 0 % is written as raw 0.
    const qint64 raw = (qint64{std::clamp(percent, 0, 100)} * *max + 50) / 100;
    QFile file(FDeviceDir + QStringLiteral("/brightness"));
    // Unbuffered, so that a refusal by the driver shows in the result of write() and not only at a
    // later flush.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        return false;
    }
    const QByteArray text = QByteArray::number(raw) + '\n';
    return file.write(text) == text.size();
}
