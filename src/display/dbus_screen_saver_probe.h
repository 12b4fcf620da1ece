#pragma once

#include "display/screen_saver_probe.h"

#include <QDBusConnection>
#include <QObject>

// The screen saver's state from the session bus: org.freedesktop.ScreenSaver (KDE and others) or
// org.gnome.ScreenSaver. The state is asked once without waiting and then followed through the
// services' ActiveChanged signal, so Running() only reads a remembered value. A service that
// answers "not supported" counts as "not running".
class DBusScreenSaverProbe final : public QObject, public ScreenSaverProbe {
    Q_OBJECT

public:
    explicit DBusScreenSaverProbe(const QDBusConnection& sessionBus, QObject* parent = nullptr);

    bool Running() override;

    // Whether one of the services is on the bus; when none is, another probe is used instead.
    bool Available() const;
};
