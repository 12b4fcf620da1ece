#pragma once

#include "display/screen_saver_probe.h"

#include <QObject>

#include <cstdint>

struct ext_idle_notification_v1;
struct org_kde_kwin_idle_timeout;
class TWaylandConnection;

// The screen saver's state from the compositor's idle notifications (ext-idle-notify-v1, else the
// older KDE idle protocol), for Wayland sessions without a screen-saver service on the session bus.
// A compositor has no screen saver of its own: the seat being idle for the timeout stands in for
// it, and the first input after that ends it. Running() reads the state the events left.
class TWaylandIdleProbe final : public QObject, public ScreenSaverProbe {
    Q_OBJECT

public:
    // connection: the shared connection, which outlives this probe. timeoutMs: how long the seat
    // must be idle before the screen saver counts as running (at least 1).
    TWaylandIdleProbe(TWaylandConnection* connection, int timeoutMs, QObject* parent = nullptr);
    ~TWaylandIdleProbe() override;

    bool Running() override { return FRunning; }

    // Whether the compositor gives idle notifications for a seat; false once it went away.
    bool Available() const override;
    // The compositor's events are told as they come; a lost connection is told as well.
    bool NotifiesChanges() const override { return true; }
    QString Describe() const override;

private:
    // The compositor's events, in either protocol; data is the probe.
    static void OnIdled(void* data, ext_idle_notification_v1*);
    static void OnResumed(void* data, ext_idle_notification_v1*);
    static void OnKdeIdle(void* data, org_kde_kwin_idle_timeout*);
    static void OnKdeResumed(void* data, org_kde_kwin_idle_timeout*);

    void SetIdle(bool idle);
    // Gives the notification back (the seat or the connection going away) and stops counting.
    void Release();
    // Destroys the notification object of either protocol, once.
    void DropNotification();

    TWaylandConnection* FConnection = nullptr;
    ext_idle_notification_v1* FNotification = nullptr;
    org_kde_kwin_idle_timeout* FKdeTimeout = nullptr;
    std::uint32_t FTimeoutMs = 0;
    bool FRunning = false;
};
