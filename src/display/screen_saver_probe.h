#pragma once

#include "display/change_notifier.h"

#include <QString>

// Whether the screen saver (or the screen locker standing in for it) is running.
class ScreenSaverProbe : public ChangeNotifier {
public:
    virtual ~ScreenSaverProbe() = default;

    // The latest known state; false when it cannot be told. Called four times a second unless the
    // probe notifies its changes: it must not block, and must not allocate while nothing changes.
    // Backends learn the state from notifications or from answers to earlier questions, never by
    // waiting here.
    virtual bool Running() = 0;

    // Whether this probe can tell the state now (its service is on the bus, the X server has the
    // extension). A probe that cannot is passed over for the next one in line. Called as often
    // as Running(), under the same rules; most probes always can.
    virtual bool Available() const { return true; }

    // Whether Available() is this probe's word for now; false while it is still finding out (a
    // question to the bus about its service not yet answered), when a later Available() may differ
    // without anything having changed. Most probes know at once.
    virtual bool Settled() const { return true; }

    // What tells the state through this probe, as the log names it ("the session's screen-saver
    // service org.freedesktop.ScreenSaver tells it"). Only asked when the probe in use changes.
    virtual QString Describe() const = 0;
};

// No way to tell: the screen saver never counts as running. Last in line, it always answers.
class TUnavailableScreenSaverProbe final : public ScreenSaverProbe {
public:
    bool Running() override { return false; }
    bool NotifiesChanges() const override { return true; }  // nothing ever changes
    QString Describe() const override {
        return QStringLiteral("nothing tells it, so the panel is never dimmed for it");
    }
};
