#include "display/x11/x_screen_saver_probe.h"

#include "display/display_log.h"

#include <QSocketNotifier>

#include "display/x11/x_connection.h"

// Xlib's macros (None, Bool, Status) clash with Qt's names; it comes last.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

TXScreenSaverProbe::TXScreenSaverProbe(_XDisplay* display, QObject* parent) : QObject(parent), FDisplay(display) {
    if (FDisplay == nullptr) {
        qCInfo(lcDisplay) << "Screen saver: no X display to ask";
        return;
    }
    int errorBase = 0;
    if (!XScreenSaverQueryExtension(FDisplay, &FEventBase, &errorBase)) {
        qCInfo(lcDisplay) << "Screen saver: the X server has no screen-saver extension";
        return;
    }
    FAvailable = true;

    const Window root = DefaultRootWindow(FDisplay);
    XScreenSaverSelectInput(FDisplay, root, ScreenSaverNotifyMask);
    if (XScreenSaverInfo* info = XScreenSaverAllocInfo()) {
        if (XScreenSaverQueryInfo(FDisplay, root, info)) {
            FRunning = info->state == ScreenSaverOn;
        }
        XFree(info);
    }
    qCDebug(lcDisplay) << "Screen saver: X extension found;" << (FRunning ? "running" : "not running");

    // The connection is not Qt's, so its socket tells when the server has news for us, and Qt's
    // own connection and event loop are left alone.
    FNotifier = new QSocketNotifier(ConnectionNumber(FDisplay), QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &TXScreenSaverProbe::DrainEvents);
    // The query above was a round trip: events that came with its answer are already in Xlib's
    // queue and will not wake the socket again.
    DrainEvents();
}

TXScreenSaverProbe::~TXScreenSaverProbe() {
    delete FNotifier;
    if (FAvailable && !XConnectionLost()) {
        XScreenSaverSelectInput(FDisplay, DefaultRootWindow(FDisplay), 0);
        XFlush(FDisplay);
    }
}

bool TXScreenSaverProbe::Running() {
    if (XConnectionLost()) {
        return false;
    }
    // The connection may be shared (the gamma ramps use it too): a round trip made there reads our
    // events into Xlib's queue, and the socket then has nothing left to wake us with. Looking at
    // that queue costs no system call.
    if (FAvailable && XEventsQueued(FDisplay, QueuedAlready) > 0) {
        DrainEvents();
    }
    return FRunning;
}

bool TXScreenSaverProbe::Available() const {
    return FAvailable;
}

void TXScreenSaverProbe::DrainEvents() {
    if (XConnectionLost()) {
        // A closed socket stays readable: stop listening, or the loop would spin.
        if (FNotifier) {
            FNotifier->setEnabled(false);
        }
        if (FRunning) {
            FRunning = false;
            NotifyChange();
        }
        return;
    }
    // XPending reads what the socket holds and flushes our requests; XNextEvent then never waits.
    while (XPending(FDisplay) > 0) {
        XEvent event;
        XNextEvent(FDisplay, &event);
        if (event.type != FEventBase + ScreenSaverNotify) {
            continue;  // nobody else on this connection asks for events
        }
        const auto& notify = reinterpret_cast<const XScreenSaverNotifyEvent&>(event);
        const bool running = notify.state == ScreenSaverOn;
        if (running != FRunning) {
            qCDebug(lcDisplay) << "Screen saver:" << (running ? "on" : "off") << "(X)";
            FRunning = running;
            NotifyChange();
        }
    }
}
