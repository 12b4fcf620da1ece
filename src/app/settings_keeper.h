#pragma once

#include "core/app_state.h"

#include <QObject>
#include <QProcessEnvironment>
#include <QString>

#include <optional>

class DaylumeView;
class QTimer;

// The settings file from reading to the last write. What the user changes is written a moment
// later, so that a run that is killed loses nothing and several changes in a row make one write;
// the window's placement goes with every write. A write that fails leaves the file as it was, is
// said once in the log (with its reason) and held as Problem until a later write succeeds; the
// next change tries again.
class TSettingsKeeper final : public QObject {
    Q_OBJECT

public:
    // Long enough that dragging a trackbar makes one write, short enough that a kill right after a
    // change still finds it written.
    static constexpr int SaveDelayMSecs = 1000;

    explicit TSettingsKeeper(TAppState& state, QObject* parent = nullptr);

    // The window whose placement is kept; nullptr: none (the stored placement stays as read).
    void SetView(DaylumeView* view) { FView = view; }

    // Finds the settings file of the program at executablePath (or the one the environment names)
    // and reads it into the state.
    void Read(const QString& executablePath, const QProcessEnvironment& environment);
    // Something the user keeps has changed: it is written SaveDelayMSecs from now, unless the
    // keeper has stopped or no file has been read yet.
    void Changed();
    // The last write, at the end of the run; no later change is written. The error's message when
    // the file could not be written, for the caller to show or log.
    std::optional<QString> WriteLast();
    // While the writes fail: what the user is told, "Unable to write to <path>"; empty otherwise.
    const QString& Problem() const { return FProblem; }

Q_SIGNALS:
    // Problem has changed: a write failed after one that did not, or succeeded after one that failed.
    void ProblemChanged();

private:
    void WriteSoon();
    // Writes the state; false (the problem said and kept) when the file refused.
    bool Write();
    // The window's place and size into the state. Where the window's place is not known (Wayland),
    // the one kept from a session that knew it stays, instead of whatever the toolkit reports.
    void KeepPlacement();

    TAppState& FState;
    DaylumeView* FView = nullptr;
    QTimer* FTimer = nullptr;
    bool FStopped = false;
    QString FProblem;
    QString FReason;  // what was said in the log about the problem
};
