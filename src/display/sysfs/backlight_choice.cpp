#include "display/lcd_device.h"

#include "display/display_log.h"
#include "display/simulated/simulated_lcd_device.h"
#include "display/sysfs/sysfs_backlight.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <optional>

Q_LOGGING_CATEGORY(lcDisplay, "daylume.display")

namespace {

// The contents of a sysfs attribute without its trailing newline; nothing when it cannot be read.
std::optional<QString> ReadAttribute(const QString& path) {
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

QStringList DeviceNames(const QString& backlightDir) {
    // Devices under /sys/class/backlight are symbolic links to directories; QDir::Dirs follows them.
    return QDir(backlightDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

QString ChooseBacklightDevice(const QString& backlightDir, const QString& requested) {
    const QStringList names = DeviceNames(backlightDir);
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
        const auto max = ReadAttribute(device.filePath(QStringLiteral("max_brightness")));
        bool ok = false;
        const qlonglong maxValue = max ? max->toLongLong(&ok) : 0;
        if (!ok || maxValue <= 0) {
            // A device without a usable range cannot show any brightness.
            qCDebug(lcDisplay) << "Backlight device" << name << "skipped: max_brightness"
                               << (max ? *max : QStringLiteral("unreadable"));
            continue;
        }
        const auto type = ReadAttribute(device.filePath(QStringLiteral("type")));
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

std::unique_ptr<LcdDevice> CreateLcdDevice(const QString& sysfsRoot, const QString& backlightName,
                                           const QString& simulatedStateFile, const QDBusConnection& systemBus) {
    QString stateFile = simulatedStateFile;
    if (stateFile.isEmpty()) {
        QString runtimeDir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        if (runtimeDir.isEmpty()) {
            // Without a usable runtime folder the state still needs a home that is not "/".
            runtimeDir = QDir::tempPath();
        }
        stateFile = QDir(runtimeDir).filePath(QStringLiteral("daylume-panel"));
    }

    if (backlightName == u"simulated") {
        qCInfo(lcDisplay) << "Simulated panel requested; its state lives in" << stateFile;
        return std::make_unique<SimulatedLcdDevice>(stateFile);
    }

    const QString root = sysfsRoot.isEmpty() ? QStringLiteral("/sys") : sysfsRoot;
    const QString backlightDir = QDir::cleanPath(root + QStringLiteral("/class/backlight"));
    if (DeviceNames(backlightDir).isEmpty()) {
        qCInfo(lcDisplay).noquote()
            << QStringLiteral("No backlight device under %1; using the simulated panel").arg(backlightDir);
        return std::make_unique<SimulatedLcdDevice>(stateFile);
    }

    const QString chosen = ChooseBacklightDevice(backlightDir, backlightName);
    if (chosen.isEmpty()) {
        // There is a panel, but none we can drive: pretending with a simulated one would hide that.
        qCWarning(lcDisplay).noquote()
            << QStringLiteral("No usable backlight device under %1; the panel cannot be set").arg(backlightDir);
        return std::make_unique<UnavailableLcdDevice>();
    }
    qCInfo(lcDisplay).noquote() << QStringLiteral("Backlight device %1").arg(chosen);
    // logind only ever sets devices under the real /sys. Under another root (a test's or a demo's
    // tree) it would set the machine's own panel of the same name, so there the file is written.
    const bool realSysfs = QDir::cleanPath(root) == u"/sys";
    return std::make_unique<SysfsBacklight>(QDir(backlightDir).filePath(chosen),
                                            realSysfs ? systemBus : QDBusConnection(QStringLiteral("daylume-no-bus")));
}
