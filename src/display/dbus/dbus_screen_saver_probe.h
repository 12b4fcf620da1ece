#pragma once

#include "display/screen_saver_probe.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <array>
#include <cstdint>

class QDBusPendingCallWatcher;
class QDBusServiceWatcher;
class TBusDaemonProxy;

// The screen saver's state from the session bus: org.freedesktop.ScreenSaver (KDE and others) or
// org.gnome.ScreenSaver. The state is asked once without waiting and then followed through the
// services' ActiveChanged signal, so Running() only reads a remembered value. A service that
// answers "not supported" counts as "not running".
class TDBusScreenSaverProbe final : public QObject, public ScreenSaverProbe {
    Q_OBJECT

public:
    explicit TDBusScreenSaverProbe(const QDBusConnection& sessionBus, QObject* parent = nullptr);

    bool Running() override;

    // Whether one of the services is on the bus; when none is, another probe is used instead.
    bool Available() const override;
    // Every answer and signal is told; a bus that is not there never changes anything.
    bool NotifiesChanges() const override { return true; }

private Q_SLOTS:
    void OnFreedesktopActiveChanged(bool active);
    void OnGnomeActiveChanged(bool active);
    void OnServiceOwnerChanged(const QString& service, const QString& oldOwner, const QString& newOwner);

private:
    struct TService {
        QString Name;
        QString Path;
        QString Interface;
        bool Active = false;
        bool HasOwner = false;
        bool OwnerChangeSeen = false;  // a later word than the first NameHasOwner answer
        std::uint32_t Generation = 0;  // bumped by every newer word on the state, so late answers are dropped
    };

    void AskHasOwner(TService& service);
    void AskActive(TService& service);
    void SetActive(TService& service, bool active, const char* how);

    QDBusConnection FBus;
    std::array<TService, 2> FServices;
    QDBusServiceWatcher* FWatcher = nullptr;
    TBusDaemonProxy* FBusDaemon = nullptr;
};
