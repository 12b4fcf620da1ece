#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A Wayland compositor of the test's own: sway (or weston) on its headless backend with the
// software renderer and no input devices, in a runtime folder of its own, so that tests running
// side by side never share one and no display or GPU is needed. The compositor is started in the
// constructor and ended in the destructor; the test ends its clients before that.
//
// DAYLUME_TEST_SWAY (DAYLUME_TEST_WESTON) names the compositor to run instead of the one on the
// PATH (a missing one makes the tests that need it skip, which is how that path is checked).
class PrivateWaylandCompositor {
public:
    enum class TKind { Sway, Weston };

    explicit PrivateWaylandCompositor(TKind kind = TKind::Sway);
    ~PrivateWaylandCompositor();

    PrivateWaylandCompositor(const PrivateWaylandCompositor&) = delete;
    PrivateWaylandCompositor& operator=(const PrivateWaylandCompositor&) = delete;

    // True while the compositor runs and takes clients on DisplayPath().
    bool Started() const { return !FDisplayPath.isEmpty() && FCompositor.state() != QProcess::NotRunning; }

    // The full path of its socket, for a client's WAYLAND_DISPLAY (which takes a path as well as a
    // name, so the client may keep a runtime folder of its own); empty when it never came up.
    QString DisplayPath() const { return FDisplayPath; }

    // Why the compositor is not there (not installed, refused to start, made no socket); empty when
    // it came up.
    QString Why() const { return FWhy; }

    // The application ids of the windows it shows now, from its own tree of windows; empty when it
    // cannot be asked (weston has no way to be asked).
    QStringList VisibleWindows() const;

    // Ends the compositor with signal (SIGTERM: the session's end, SIGKILL: a crash) and returns
    // once it has ended or the wait is up; Started() tells which.
    void End(int signal);

    // Runs a command of sway's own, as the user would through a key binding: "[app_id=x] kill" is
    // the close box of x's window. False when sway could not be asked or refused the command.
    bool Command(const QString& command) const;

private:
    void StartWeston();
    // Waits for the compositor's socket (name is the compositor's, for the reason given when it
    // never comes).
    void WaitForSocket(const QString& name, const QString& log);

    QTemporaryDir FRuntime;
    QProcess FCompositor;
    QString FCompositormsg;
    QString FDisplayPath;
    QString FWhy;
};
