#pragma once

#include "display/monitor_watch.h"

#include <memory>

class QFileSystemWatcher;
class TUeventListener;
struct TUevent;

// Under the real /sys, the kernel's device events of drm connectors, i2c buses and backlights.
// Under another root (a test's tree, where no kernel stands behind the files) the folders and
// brightness files themselves are watched. Either way nothing is polled.
class TSysfsMonitorWatch final : public MonitorWatch {
    Q_OBJECT

public:
    // kernelEvents: the tree is the real /sys.
    TSysfsMonitorWatch(const QString& sysfsRoot, bool kernelEvents, QObject* parent = nullptr);
    ~TSysfsMonitorWatch() override;

    void Follow(const QStringList& backlights) override;

    // What a kernel event means here: devices to look at again, or the backlight folder whose
    // brightness was set (by name); neither for any other event.
    struct TMeaning {
        bool DevicesChanged = false;
        QString BacklightChanged;
    };
    static TMeaning Meaning(const TUevent& event);

private:
    QString FBacklightDir;
    std::unique_ptr<TUeventListener> FEvents;
    QFileSystemWatcher* FFiles = nullptr;
};
