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

// The screen saver's state from the session bus: org.freedesktop.ScreenSaver (KDE and others),
// org.gnome.Shell.ScreenShield (GNOME's shell itself, under the name it keeps for its lock screen)
// or org.gnome.ScreenSaver (a stand-alone service that GNOME starts only when a client asks for it
// by that name, and that relays the shell's). The state is asked once without waiting and then
// followed through the services' ActiveChanged signal, so Running() only reads a remembered value.
// A service that answers "not supported" counts as "not running". None of them is ever started.
class TDBusScreenSaverProbe final : public QObject, public ScreenSaverProbe {
    Q_OBJECT

public:
    explicit TDBusScreenSaverProbe(const QDBusConnection& sessionBus, QObject* parent = nullptr);

    bool Running() override;

    // Whether one of the services is on the bus; when none is, another probe is used instead.
    bool Available() const override;
    // Once the bus has said for each service whether it is there (or there is no bus).
    bool Settled() const override;
    QString Describe() const override;
    // Every answer and signal is told; a bus that is not there never changes anything.
    bool NotifiesChanges() const override { return true; }

private Q_SLOTS:
    void OnFreedesktopActiveChanged(bool active);
    void OnShieldActiveChanged(bool active);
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
        bool OwnerKnown = false;       // the bus has told, by an answer or an owner change
        std::uint32_t Generation = 0;  // bumped by every newer word on the state, so late answers are dropped
    };

    void AskHasOwner(TService& service);
    void AskActive(TService& service);
    void SetActive(TService& service, bool active, const char* how);

    QDBusConnection FBus;
    std::array<TService, 3> FServices;
    bool FNoBus = false;
    QDBusServiceWatcher* FWatcher = nullptr;
    TBusDaemonProxy* FBusDaemon = nullptr;
};
