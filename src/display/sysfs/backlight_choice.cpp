#include "display/sysfs/backlight_choice.h"

#include "display/display_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <optional>

namespace {

// The contents of a sysfs attribute without its trailing newline; nothing when it cannot be read.
std::optional<QString> ReadAttributeText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return std::nullopt;
    }
    return QString::fromUtf8(file.readAll()).trimmed();
}

// Lower is better. Firmware interfaces know the panel's real range; platform drivers come next;
// raw drivers poke the graphics hardware directly and may not cover the whole range.
std::optional<int> TypeRank(const QString& type) {
    if (type == u"firmware") {
        return 0;
    }
    if (type == u"platform") {
        return 1;
    }
    if (type == u"raw") {
        return 2;
    }
    return std::nullopt;
}

}  // namespace

TBacklightPlace BacklightPlace(const QString& name, const QString& resolvedPath) {
    if (name.startsWith(QLatin1String("ddcci"))) {
        return TBacklightPlace::ExternalMonitor;
    }
    // An i2c client is named <bus>-<four hex digits of its address>; a drm connector
    // card<n>-<type>-<n> (a type may hold a dash itself, as in "DP-1" or "eDP-1").
    static const QRegularExpression i2cClient(QStringLiteral("^\\d+-[0-9a-f]{4}$"));
    static const QRegularExpression builtIn(QStringLiteral("^card\\d+-(eDP|LVDS|DSI)-\\d+$"));
    bool connector = false;
    for (const QString& part : resolvedPath.split(u'/', Qt::SkipEmptyParts)) {
        if (i2cClient.match(part).hasMatch()) {
            return TBacklightPlace::ExternalMonitor;
        }
        connector = connector || builtIn.match(part).hasMatch();
    }
    return connector ? TBacklightPlace::BuiltInConnector : TBacklightPlace::Other;
}

QStringList BacklightDeviceNames(const QString& backlightDir) {
    // Devices under /sys/class/backlight are symbolic links to directories; QDir::Dirs follows them.
    return QDir(backlightDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

QStringList ExternalMonitorBacklights(const QString& backlightDir, const QString& panel) {
    QStringList monitors;
    for (const QString& name : BacklightDeviceNames(backlightDir)) {
        const QString folder = QDir(backlightDir).filePath(name);
        const auto max = ReadAttributeText(folder + QStringLiteral("/max_brightness"));
        bool ok = false;
        if (name != panel && max && max->toLongLong(&ok) > 0 && ok &&
            BacklightPlace(name, QFileInfo(folder).canonicalFilePath()) == TBacklightPlace::ExternalMonitor) {
            monitors << name;
        }
    }
    return monitors;
}

QString ChooseBacklightDevice(const QString& backlightDir, const QString& requested) {
    const QStringList names = BacklightDeviceNames(backlightDir);
    // Only a listed name counts, so a requested "../something" cannot lead outside the folder.
    if (!requested.isEmpty()) {
        if (names.contains(requested)) {
            return requested;
        }
        qCInfo(lcDisplay) << "Requested backlight device" << requested << "is not under" << backlightDir;
    }
    QString best;
    int bestRank = 0;
    for (const QString& name : names) {
        const QDir device(QDir(backlightDir).filePath(name));
        const TBacklightPlace place = BacklightPlace(name, QFileInfo(device.path()).canonicalFilePath());
        if (place == TBacklightPlace::ExternalMonitor) {
            // The ddcci driver shows a monitor's brightness as a backlight too; it is never the panel.
            qCInfo(lcDisplay) << "Backlight device" << name
                              << "belongs to an external monitor; not taken for the panel";
            continue;
        }
        const auto max = ReadAttributeText(device.filePath(QStringLiteral("max_brightness")));
        bool ok = false;
        const qlonglong maxValue = max ? max->toLongLong(&ok) : 0;
        if (!ok || maxValue <= 0) {
            // A device without a usable range cannot show any brightness.
            qCDebug(lcDisplay) << "Backlight device" << name << "skipped: max_brightness"
                               << (max ? *max : QStringLiteral("unreadable"));
            continue;
        }
        const auto type = ReadAttributeText(device.filePath(QStringLiteral("type")));
        const auto rank = type ? TypeRank(*type) : std::nullopt;
        if (!rank) {
            qCDebug(lcDisplay) << "Backlight device" << name << "skipped: unknown type"
                               << (type ? *type : QStringLiteral("unreadable"));
            continue;
        }
        // Behind the panel's own connector first: the firmware's interface on such a machine often
        // drives nothing, while the graphics driver's raw device under the connector is the panel.
        const int placed = (place == TBacklightPlace::BuiltInConnector ? 0 : 10) + *rank;
        if (best.isEmpty() || placed < bestRank) {
            best = name;
            bestRank = placed;
        }
    }
    return best;
}
