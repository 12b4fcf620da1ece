#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// An X server of the test's own (Xvfb) on a display number it picks itself (-displayfd), so that
// tests running side by side never share one. The server is started in the constructor and ended
// in the destructor; the test closes its connections to it before that.
class PrivateXServer {
public:
    // extraArgs go to Xvfb after the fixed ones (display number, no TCP, one 320x240 screen),
    // e.g. {"-extension", "RANDR"} for a server without RandR.
    explicit PrivateXServer(const QStringList& extraArgs = {});
    ~PrivateXServer();

    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    // False when Xvfb is not on the PATH.
    bool Installed() const { return FInstalled; }

    // True while the server runs and takes connections on DisplayName().
    bool Started() const { return !FDisplayName.isEmpty() && FServer.state() != QProcess::NotRunning; }

    // ":N", for XOpenDisplay or a child's DISPLAY; empty when the server never came up.
    QString DisplayName() const { return FDisplayName; }

    // Why the server is not there (not installed, did not start, gave no display number); empty
    // when it came up.
    QString Why() const { return FWhy; }

    // Ends the server at once, as a crash would, and returns once it has ended or the wait is up;
    // Started() tells which.
    void Kill();

private:
    QProcess FServer;
    bool FInstalled = false;
    QString FDisplayName;
    QString FWhy;
};
