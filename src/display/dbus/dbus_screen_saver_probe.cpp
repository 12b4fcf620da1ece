#include "display/dbus/dbus_screen_saver_probe.h"

#include "bus_daemon_proxy.h"
#include "display/display_log.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QStringList>

#include <algorithm>

namespace {

const QString ActiveChanged = QStringLiteral("ActiveChanged");

// GetActive of one screen-saver service, answered later. Asking must not start a screen saver
// that the desktop has not started, and a generated proxy cannot leave auto-start out.
QDBusPendingReply<bool> AskGetActive(const QDBusConnection& bus, const QString& service, const QString& path,
                                     const QString& interface) {
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("GetActive"));
    call.setAutoStartService(false);
    return bus.asyncCall(call);
}

}  // namespace

TDBusScreenSaverProbe::TDBusScreenSaverProbe(const QDBusConnection& sessionBus, QObject* parent)
    : QObject(parent),
      FBus(sessionBus),
      FServices{{{QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
                  QStringLiteral("org.freedesktop.ScreenSaver")},
                 // GNOME's shell exports its lock screen's object under this name of its own; the
                 // well-known org.gnome.ScreenSaver is a separate relay that only a call by that
                 // name starts. Asking the shell directly needs nobody to have started the relay.
                 {QStringLiteral("org.gnome.Shell.ScreenShield"), QStringLiteral("/org/gnome/ScreenSaver"),
                  QStringLiteral("org.gnome.ScreenSaver")},
                 {QStringLiteral("org.gnome.ScreenSaver"), QStringLiteral("/org/gnome/ScreenSaver"),
                  QStringLiteral("org.gnome.ScreenSaver")}}} {
    if (!FBus.isConnected()) {
        qCInfo(lcDisplay) << "Screen saver: no session bus -" << FBus.lastError().message();
        FNoBus = true;
        return;
    }

    FBusDaemon = new TBusDaemonProxy(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                     FBus, this);

    // Watch first, ask afterwards: an owner change after the question then always reaches us.
    FWatcher = new QDBusServiceWatcher(this);
    FWatcher->setConnection(FBus);
    FWatcher->setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
    for (const TService& service : FServices) {
        FWatcher->addWatchedService(service.Name);
    }
    connect(FWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &TDBusScreenSaverProbe::OnServiceOwnerChanged);

    // Signals are taken from whoever owns the name at the time, so a screen saver that starts
    // later is followed as well.
    const char* handlers[] = {SLOT(OnFreedesktopActiveChanged(bool)), SLOT(OnShieldActiveChanged(bool)),
                              SLOT(OnGnomeActiveChanged(bool))};
    for (std::size_t i = 0; i < FServices.size(); ++i) {
        TService& service = FServices[i];
        if (!FBus.connect(service.Name, service.Path, service.Interface, ActiveChanged, this, handlers[i])) {
            qCInfo(lcDisplay) << "Screen saver: cannot follow" << service.Name << "-" << FBus.lastError().message();
        }
        // The owner question goes out before the state question, so its answer is in before the
        // service has had a chance to answer.
        AskHasOwner(service);
        AskActive(service);
    }
}

bool TDBusScreenSaverProbe::Running() {
    return std::any_of(FServices.begin(), FServices.end(), [](const TService& service) { return service.Active; });
}

bool TDBusScreenSaverProbe::Available() const {
    return std::any_of(FServices.begin(), FServices.end(), [](const TService& service) { return service.HasOwner; });
}

bool TDBusScreenSaverProbe::Settled() const {
    return FNoBus ||
           std::all_of(FServices.begin(), FServices.end(), [](const TService& service) { return service.OwnerKnown; });
}

QString TDBusScreenSaverProbe::Describe() const {
    QStringList names;
    for (const TService& service : FServices) {
        if (service.HasOwner) {
            names << service.Name;
        }
    }
    if (names.isEmpty()) {
        return QStringLiteral("no screen-saver service on the session bus tells it");
    }
    return QStringLiteral("the session's screen-saver service %1 tells it").arg(names.join(QStringLiteral(" and ")));
}

void TDBusScreenSaverProbe::AskHasOwner(TService& service) {
    auto* watcher = new QDBusPendingCallWatcher(FBusDaemon->NameHasOwner(service.Name), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, &service](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<bool> reply = *w;
        if (service.OwnerChangeSeen) {
            return;  // the watcher has told us since
        }
        service.OwnerKnown = true;
        if (reply.isError()) {
            qCInfo(lcDisplay) << "Screen saver: cannot ask whether" << service.Name << "is there -"
                              << reply.error().message();
            NotifyChange();
            return;
        }
        service.HasOwner = reply.value();
        qCDebug(lcDisplay) << "Screen saver:" << service.Name << (service.HasOwner ? "is there" : "is not there");
        NotifyChange();
    });
}

void TDBusScreenSaverProbe::AskActive(TService& service) {
    const std::uint32_t generation = ++service.Generation;
    auto* watcher =
        new QDBusPendingCallWatcher(AskGetActive(FBus, service.Name, service.Path, service.Interface), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, &service, generation](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                if (generation != service.Generation) {
                    return;  // the owner changed or a signal came in since
                }
                const QDBusPendingReply<bool> reply = *w;
                if (reply.isError()) {
                    // No such service, or one that does not keep the state (NotSupported, UnknownMethod):
                    // either way it cannot say that the screen saver runs.
                    const QDBusError error = reply.error();
                    // Without auto-start an absent service answers NameHasNoOwner; the owner
                    // question has told the log already.
                    if (error.type() != QDBusError::ServiceUnknown &&
                        error.name() != u"org.freedesktop.DBus.Error.NameHasNoOwner") {
                        qCInfo(lcDisplay) << "Screen saver:" << service.Name << "does not tell its state -"
                                          << error.name() << error.message();
                    }
                    SetActive(service, false, "answer");
                    return;
                }
                SetActive(service, reply.value(), "answer");
            });
}

void TDBusScreenSaverProbe::SetActive(TService& service, bool active, const char* how) {
    if (service.Active != active) {
        qCDebug(lcDisplay) << "Screen saver:" << service.Name << (active ? "active" : "inactive") << "by" << how;
    }
    service.Active = active;
    NotifyChange();
}

void TDBusScreenSaverProbe::OnFreedesktopActiveChanged(bool active) {
    ++FServices[0].Generation;
    SetActive(FServices[0], active, "signal");
}

void TDBusScreenSaverProbe::OnShieldActiveChanged(bool active) {
    ++FServices[1].Generation;
    SetActive(FServices[1], active, "signal");
}

void TDBusScreenSaverProbe::OnGnomeActiveChanged(bool active) {
    ++FServices[2].Generation;
    SetActive(FServices[2], active, "signal");
}

void TDBusScreenSaverProbe::OnServiceOwnerChanged(const QString& name, const QString& oldOwner,
                                                  const QString& newOwner) {
    Q_UNUSED(oldOwner);
    for (TService& service : FServices) {
        if (service.Name != name) {
            continue;
        }
        service.OwnerChangeSeen = true;
        service.OwnerKnown = true;
        service.HasOwner = !newOwner.isEmpty();
        qCDebug(lcDisplay) << "Screen saver:" << name << (service.HasOwner ? "came" : "went");
        if (service.HasOwner) {
            // A new owner (the desktop restarted its locker): its state is not ours to guess.
            AskActive(service);
        } else {
            ++service.Generation;
            SetActive(service, false, "owner leaving");
        }
        NotifyChange();
    }
}
