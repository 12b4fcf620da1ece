#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QDBusConnection;
class TDaylume;
class TPython;
class TSessionLock;
struct TCommandLine;

// The steps of the program's start that may end it before the window is made, each saying why.

// An error that ends the program: always on standard error, and in an error box as well when
// there is a screen to show it on.
void ShowFatalError(const QString& text);

// No display to be found: the program still follows the sun, on the invisible platform.
void ChooseInvisiblePlatformWithoutDisplay(const QProcessEnvironment& environment);

// One Daylume per session: a later start hands its request over to the running one and ends, and
// an "exit" action with nothing running has nothing to do. Where there is no session bus, or two
// starts see different ones, the lock in the runtime folder (runtimeDir, which may be empty) keeps
// the second out. The exit code when this start ends here; otherwise this start holds the session,
// and lock the session lock (when there is a runtime folder).
std::optional<int> TakeTheSession(QDBusConnection& bus, const TCommandLine& line, const QString& runtimeDir,
                                  const QString& appName, std::unique_ptr<TSessionLock>& lock);

// The script host, with the interpreter loaded and started; nullptr, after telling the user why,
// when the interpreter cannot be loaded: without it there is no location and no curve.
std::unique_ptr<TPython> StartScriptHost(const QString& executable, const QStringList& arguments,
                                         const QProcessEnvironment& environment);

// On the simulated panel, what the start did, in a few plain lines on standard output (see
// StartSummary); on a real panel nothing. The panel's start value is kept for the end's line.
class TSimulatedPanelReport {
public:
    TSimulatedPanelReport(const TDaylume& program, const QProcessEnvironment& environment);
    // What the simulated panel shows after the end; nothing on a real panel.
    void SayTheEnd() const;

private:
    bool FSimulated = false;
    QString FStateFile;
};
