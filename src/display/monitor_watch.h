#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// Tells when external monitors may have come or gone, and when one that the ddcci driver shows
// was set by another program. It only tells: TMonitorFinder looks for what changed.
class MonitorWatch : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The backlight folders (ddcci7) of the monitors driven now, whose changes are to be told.
    virtual void Follow(const QStringList& backlights) { Q_UNUSED(backlights) }

Q_SIGNALS:
    // A connector, an i2c bus or a backlight folder came or went, or events were lost.
    void DevicesChanged();
    // The brightness of backlight folder name was set (by this program or another).
    void BacklightChanged(const QString& name);
};
