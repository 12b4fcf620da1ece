#include "display/sysfs/backlight_choice.h"

#include "display/display_log.h"

#include <QDir>
#include <QFile>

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

QStringList BacklightDeviceNames(const QString& backlightDir) {
    // Devices under /sys/class/backlight are symbolic links to directories; QDir::Dirs follows them.
    return QDir(backlightDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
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
        if (best.isEmpty() || *rank < bestRank) {
            best = name;
            bestRank = *rank;
        }
    }
    return best;
}
