#pragma once

#include <QProcess>
#include <QString>

// A D-Bus daemon of the test's own, so that bus tests never touch the user's session or system bus
// and tests running side by side never share one. The daemon is started in the constructor and
// stopped and reaped in the destructor; connections made to it should be closed before that.
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();

    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // False when dbus-daemon is not on the PATH: the test skips. When it is installed but does not
    // come up, the test fails instead.
    bool Installed() const { return FInstalled; }

    // True once the daemon runs and has told its address.
    bool Started() const { return !FAddress.isEmpty(); }

    // The address to hand to QDBusConnection::connectToBus; empty when not started.
    const QString& Address() const { return FAddress; }

    // Why the daemon is not there (not installed, did not start, gave no address); empty when started.
    QString Why() const { return FWhy; }

private:
    QProcess FDaemon;
    bool FInstalled = false;
    QString FAddress;
    QString FWhy;
};
