/*
 * Turns the compositor's idle events for one seat into a running or not running state. The
 * constructor asks for a single notification, from whichever protocol is offered, and the static
 * callbacks pass its events to SetIdle, which stores the state and announces changes. Losing the
 * seat or the connection leads to Release, after which the probe is unavailable for good, since
 * the notification is requested only in the constructor.
 */
#include "display/wayland/wayland_idle_probe.h"

#include "display/display_log.h"
#include "display/wayland/wayland_connection.h"

#include <algorithm>

#include <ext-idle-notify-v1-client-protocol.h>
#include <idle-client-protocol.h>
#include <wayland-client.h>

TWaylandIdleProbe::TWaylandIdleProbe(TWaylandConnection* connection, int timeoutMs, QObject* parent)
    : QObject(parent), FConnection(connection) {
    // Seat() is also null once the connection is lost. Each early return leaves both notification
    // pointers null, so Available() stays false.
    wl_seat* seat = FConnection ? FConnection->Seat() : nullptr;
    if (seat == nullptr) {
        qCInfo(lcDisplay) << "Screen saver: the compositor offers no seat to watch";
        return;
    }
    // Clamping comes before the cast because a negative value would wrap to a huge unsigned one:
    // -5 becomes 1 ms, not weeks.
    const auto timeout = static_cast<std::uint32_t>(std::max(timeoutMs, 1));
    // The newer protocol is the one compositors keep; the KDE one is what older wlroots offers.
    if (ext_idle_notifier_v1* notifier = FConnection->IdleNotifier()) {
        // Static because libwayland keeps the listener's address and does not copy the table.
        static const ext_idle_notification_v1_listener listener = {&TWaylandIdleProbe::OnIdled,
                                                                   &TWaylandIdleProbe::OnResumed};
        FNotification = ext_idle_notifier_v1_get_idle_notification(notifier, timeout, seat);
        ext_idle_notification_v1_add_listener(FNotification, &listener, this);
    } else if (org_kde_kwin_idle* idle = FConnection->KdeIdle()) {
        static const org_kde_kwin_idle_timeout_listener listener = {&TWaylandIdleProbe::OnKdeIdle,
                                                                    &TWaylandIdleProbe::OnKdeResumed};
        FKdeTimeout = org_kde_kwin_idle_get_idle_timeout(idle, seat, timeout);
        org_kde_kwin_idle_timeout_add_listener(FKdeTimeout, &listener, this);
    } else {
        qCInfo(lcDisplay) << "Screen saver: the compositor offers no idle notification";
        return;
    }
    // Without this the request would sit in the connection's buffer and the compositor would not
    // start timing.
    FConnection->Flush();
    FTimeoutMs = timeout;

    connect(FConnection, &TWaylandConnection::Lost, this, &TWaylandIdleProbe::Release);
    connect(FConnection, &TWaylandConnection::SeatRemoved, this, &TWaylandIdleProbe::Release);
}

TWaylandIdleProbe::~TWaylandIdleProbe() {
    // The flush below may be what finds the compositor gone, and the connection then says so: this
    // probe, half destroyed, must not hear it.
    if (FConnection) {
        disconnect(FConnection, nullptr, this, nullptr);
    }
    DropNotification();
    if (FConnection) {
        FConnection->Flush();
    }
}

// The pointers are nulled because the destructor calls this again after a Release.
void TWaylandIdleProbe::DropNotification() {
    if (FNotification) {
        ext_idle_notification_v1_destroy(FNotification);
        FNotification = nullptr;
    }
    if (FKdeTimeout) {
        org_kde_kwin_idle_timeout_release(FKdeTimeout);
        FKdeTimeout = nullptr;
    }
}

QString TWaylandIdleProbe::Describe() const {
    return QStringLiteral("the compositor's idle notification (%1) after %2 ms stands in for it")
        .arg(FKdeTimeout ? QStringLiteral("KDE idle") : QStringLiteral("ext-idle-notify"))
        .arg(FTimeoutMs);
}

bool TWaylandIdleProbe::Available() const {
    // A set pointer implies a non-null FConnection, so the order of this test matters.
    return (FNotification || FKdeTimeout) && FConnection->Connected();
}

void TWaylandIdleProbe::OnIdled(void* data, ext_idle_notification_v1*) {
    static_cast<TWaylandIdleProbe*>(data)->SetIdle(true);
}

void TWaylandIdleProbe::OnResumed(void* data, ext_idle_notification_v1*) {
    static_cast<TWaylandIdleProbe*>(data)->SetIdle(false);
}

void TWaylandIdleProbe::OnKdeIdle(void* data, org_kde_kwin_idle_timeout*) {
    static_cast<TWaylandIdleProbe*>(data)->SetIdle(true);
}

void TWaylandIdleProbe::OnKdeResumed(void* data, org_kde_kwin_idle_timeout*) {
    static_cast<TWaylandIdleProbe*>(data)->SetIdle(false);
}

void TWaylandIdleProbe::SetIdle(bool idle) {
    if (idle == FRunning) {
        return;
    }
    qCDebug(lcDisplay) << "Screen saver:" << (idle ? "on" : "off") << "(the seat is" << (idle ? "idle)" : "in use)");
    // Stored before the announcement, so that a handler calling Running() already sees the new
    // state.
    FRunning = idle;
    NotifyChange();
}

// SetIdle is not used here: it would stay silent when the state was already off, yet the loss of
// availability must be announced too.
void TWaylandIdleProbe::Release() {
    DropNotification();
    // Nobody is left to say when the user is back: the dimmed panel must not stay dimmed.
    if (FRunning) {
        qCInfo(lcDisplay) << "Screen saver: off, since the compositor no longer tells the seat's state";
        FRunning = false;
    }
    // The chain moves on to the next probe, which has to be asked now.
    NotifyChange();
}
