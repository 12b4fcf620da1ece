#pragma once

#include <QObject>

class QProcessEnvironment;
struct _XDisplay;

// X11 is optional to the program: a request the server refuses (an output unplugged since start)
// or a server that goes away must never end it. Xlib's own handlers print and exit; these log
// instead, and a lost connection is remembered so that the X backends leave it alone from then on.
// Safe to call more than once.
void WatchXConnection(_XDisplay* display);

// Whether the X connection was lost; the X backends stop using it then.
bool XConnectionLost();

// A connection of our own to the X server for the gamma ramps and the screen-saver events, shared
// by the X11 backends. It must be closed after the backends that use it: the factory hands it to
// the display component as a child, and a QObject's children go after its members.
class TXConnection final : public QObject {
public:
    // The display of the shared connection, opened into connection on the first call (nullptr
    // when it could not be opened, which is logged once). Only an X11 session has one: DISPLAY
    // set and WAYLAND_DISPLAY not, since Xwayland's ramps are not the screen's.
    static _XDisplay* Shared(TXConnection*& connection, const QProcessEnvironment& environment);

    ~TXConnection() override;

private:
    explicit TXConnection(_XDisplay* display) : FDisplay(display) {}

    _XDisplay* FDisplay;
};
