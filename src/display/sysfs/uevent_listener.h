#pragma once

#include <QByteArray>
#include <QList>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

class QSocketNotifier;

// One device event as the kernel announces it: "change" of a battery, "add" of a charger.
struct TUevent {
    QByteArray Action;     // add, remove, change, ...
    QByteArray DevPath;    // below /sys, e.g. /devices/.../power_supply/AC
    QByteArray Subsystem;  // power_supply, backlight, ...
    // Events were lost (the socket's buffer ran over): anything may have changed.
    bool Lost = false;
};

// A kernel message "ACTION@DEVPATH\0KEY=VALUE\0...", as read from the socket; nothing when it is
// not one (no "@" in its first part, or no ACTION, DEVPATH and SUBSYSTEM among the pairs).
std::optional<TUevent> ParseUevent(const char* data, std::size_t size);

// The kernel's device events of some subsystems, straight from its netlink socket, so a sysfs
// backend hears of a change instead of reading its files four times a second. It needs no rights
// and no udev. Only messages sent by the kernel itself are taken. Events reach the handler from
// the event loop.
class TUeventListener {
public:
    using THandler = std::function<void(const TUevent&)>;

    TUeventListener(QByteArray subsystem, THandler handler);
    TUeventListener(QList<QByteArray> subsystems, THandler handler);
    ~TUeventListener();

    TUeventListener(const TUeventListener&) = delete;
    TUeventListener& operator=(const TUeventListener&) = delete;

    // Whether the socket could be opened; without it, the backend must be asked as before.
    bool Listening() const { return FFd >= 0; }

private:
    void Receive();

    QList<QByteArray> FSubsystems;
    THandler FHandler;
    int FFd = -1;
    std::unique_ptr<QSocketNotifier> FNotifier;
};
