#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

// A desktop's own compositor of the test's own, headless, on buses the test gives it: GNOME's shell
// (gnome-shell --headless on a virtual monitor, with the AppIndicator extension for its tray and a
// tiny extension of the test's that turns on the shell's unsafe mode, so that the test may ask it
// about windows and take screenshots) or KDE's KWin (kwin_wayland --virtual with its screen locker,
// and kded5 with the StatusNotifierWatcher module that Plasma's tray loads). Both keep their
// settings, runtime and data folders in a temporary folder of their own. The desktop is started in
// the constructor and ended in the destructor; the test ends its clients before that.
//
// DAYLUME_TEST_GNOME_SHELL and DAYLUME_TEST_KWIN name the compositor to run instead of the one on
// the PATH (a missing one makes the tests that need it skip, which is how that path is checked).
class PrivateDesktop {
public:
    enum class TKind { Gnome, Kde };

    // sessionBus and systemBus: the addresses of the test's own buses.
    PrivateDesktop(TKind kind, const QString& sessionBus, const QString& systemBus);
    ~PrivateDesktop();

    PrivateDesktop(const PrivateDesktop&) = delete;
    PrivateDesktop& operator=(const PrivateDesktop&) = delete;

    // True while the compositor runs, takes clients on DisplayPath() and its tray is up.
    bool Started() const { return FWhy.isEmpty() && FCompositor.state() != QProcess::NotRunning; }

    // Why the desktop is not there (not installed, refused to start, no tray); empty when it came up.
    QString Why() const { return FWhy; }

    // The full path of the compositor's socket, for a client's WAYLAND_DISPLAY.
    QString DisplayPath() const { return FDisplayPath; }

    // The compositor's process id (the screen locker lives in it under KDE).
    qint64 ProcessId() const { return FCompositor.processId(); }

    // The application ids of the windows it shows now, as the compositor itself tells them.
    QStringList VisibleWindows() const;

    // Closes the windows of appId as their close box does; false when there was none or the
    // compositor could not be asked.
    bool CloseWindow(const QString& appId) const;

    // Saves what the screen shows as a PNG file at path; false when the compositor would not.
    bool Screenshot(const QString& path) const;

    // What the desktop's processes said so far.
    QString Log() const;

private:
    QProcessEnvironment DesktopEnvironment(const QString& sessionBus, const QString& systemBus) const;
    void StartGnome(const QProcessEnvironment& environment);
    void StartKde(const QProcessEnvironment& environment);
    // Waits until the compositor's socket is there and ready() holds, or says why not.
    bool WaitUntil(const QString& what, const std::function<bool()>& ready);
    bool Owned(const QString& service) const;
    // Ends the programs still on the bus of connection once the desktop has ended, the test aside:
    // services started for the desktop, which would be left running once their bus is gone.
    static void EndStartedServices(const QDBusConnection& connection);
    // Runs code in the shell (GNOME): its result as JSON, or a null string when it failed.
    QString Evaluate(const QString& code) const;
    // Runs a script in KWin that prints one line: that line, or a null string when none came.
    QString RunKWinScript(const QString& body) const;

    TKind FKind;
    QTemporaryDir FRuntime;
    QProcess FCompositor;
    QProcess FHelper;  // kded5 under KDE
    QString FDisplayPath;
    QString FWhy;
    QString FConnectionName;
    QDBusConnection FBus{QString()};
    QDBusConnection FSystemBus{QString()};
    mutable int FScripts = 0;
};
