/*
 * Signals that display devices came or went, or that one backlight's brightness was set. The
 * constructor settles on one source for the object's life: the kernel's events if wanted and to be
 * had, otherwise a file system watcher. Kernel events go through Meaning, which picks the signal;
 * the watcher's notifications are connected to the signals directly. FFiles stays null with the
 * kernel as source, and Follow relies on that.
 */
#include "display/sysfs/sysfs_monitor_watch.h"

#include "display/sysfs/uevent_listener.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>

TSysfsMonitorWatch::TSysfsMonitorWatch(const QString& sysfsRoot, bool kernelEvents, QObject* parent)
    : MonitorWatch(parent), FBacklightDir(QDir::cleanPath(sysfsRoot + QStringLiteral("/class/backlight"))) {
    if (kernelEvents) {
        const QList<QByteArray> subsystems{QByteArrayLiteral("backlight"), QByteArrayLiteral("drm"),
                                           QByteArrayLiteral("i2c"), QByteArrayLiteral("i2c-dev")};
        FEvents = std::make_unique<TUeventListener>(subsystems, [this](const TUevent& event) {
            const TMeaning meaning = Meaning(event);
            if (meaning.DevicesChanged) {
                Q_EMIT DevicesChanged();
            } else if (!meaning.BacklightChanged.isEmpty()) {
                Q_EMIT BacklightChanged(meaning.BacklightChanged);
            }
        });
        // A listener that got no socket is dropped, and the file watcher below is set up in its
        // place.
        if (FEvents->Listening()) {
            return;
        }
        FEvents.reset();
    }
    FFiles = new QFileSystemWatcher(this);
    for (const QString& dir : {FBacklightDir, QDir::cleanPath(sysfsRoot + QStringLiteral("/class/drm"))}) {
        if (QFileInfo(dir).isDir()) {
            FFiles->addPath(dir);
        }
    }
    connect(FFiles, &QFileSystemWatcher::directoryChanged, this, &MonitorWatch::DevicesChanged);
    connect(FFiles, &QFileSystemWatcher::fileChanged, this, [this](const QString& path) {
        // The path is <name>/brightness inside the backlight folder, so the parent folder's name
        // is the backlight.
        Q_EMIT BacklightChanged(QFileInfo(QFileInfo(path).path()).fileName());
        // A file written by replacing it is watched no more; its new one is.
        if (QFileInfo::exists(path) && !FFiles->files().contains(path)) {
            FFiles->addPath(path);
        }
    });
}

// Defined here because destroying FEvents needs the complete TUeventListener, which the header
// only declares.
TSysfsMonitorWatch::~TSysfsMonitorWatch() = default;

// A DevPath ending in "/backlight/ddcci7" yields "ddcci7". A lost event carries no path to go by,
// so it counts as a change of devices and everything is looked at again.
TSysfsMonitorWatch::TMeaning TSysfsMonitorWatch::Meaning(const TUevent& event) {
    if (!event.Lost && event.Subsystem == "backlight" && event.Action == "change") {
        // The kernel announces every write to a backlight's brightness file.
        return {false, QFile::decodeName(event.DevPath.mid(event.DevPath.lastIndexOf('/') + 1))};
    }
    // A drm "change" is a connector's hot-plug; a bind or an unbind follows an add or a remove.
    const bool devices = event.Lost || event.Action == "add" || event.Action == "remove" ||
                         (event.Subsystem == "drm" && event.Action == "change");
    return {devices, {}};
}

// Replaces the set of watched brightness files. Only files() is removed, so the class folders from
// the constructor stay watched. With kernel events there is nothing to do, as they arrive for
// every backlight whatever the list says.
void TSysfsMonitorWatch::Follow(const QStringList& backlights) {
    if (FFiles == nullptr) {
        return;
    }
    if (const QStringList old = FFiles->files(); !old.isEmpty()) {
        FFiles->removePaths(old);
    }
    for (const QString& name : backlights) {
        const QString file = QDir(FBacklightDir).filePath(name + QStringLiteral("/brightness"));
        if (QFileInfo::exists(file)) {
            FFiles->addPath(file);
        }
    }
}
