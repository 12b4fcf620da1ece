#pragma once

#include "display/screen_saver_probe.h"

#include <QObject>

class QSocketNotifier;
struct _XDisplay;

// The screen saver's state from the X11 screen-saver extension, for sessions whose desktop offers
// no screen-saver service on the session bus. The extension's notify events keep the state, so
// Running() reads a remembered value.
class TXScreenSaverProbe final : public QObject, public ScreenSaverProbe {
    Q_OBJECT

public:
    // display: an open connection owned by the caller, which outlives this probe.
    explicit TXScreenSaverProbe(_XDisplay* display, QObject* parent = nullptr);
    ~TXScreenSaverProbe() override;

    bool Running() override;

    // Whether the X server has the extension.
    bool Available() const override;
    // The server's events are told as they come. Events another user of a shared connection read
    // into Xlib's queue wait for the next question (see Running()).
    bool NotifiesChanges() const override { return true; }
    QString Describe() const override { return QStringLiteral("the X server's screen-saver extension tells it"); }

private:
    // Handles every event that is waiting on the connection, read or not yet read.
    void DrainEvents();

    _XDisplay* FDisplay = nullptr;
    QSocketNotifier* FNotifier = nullptr;
    int FEventBase = 0;
    bool FAvailable = false;
    bool FRunning = false;
};
