#include "display/x11/x_connection.h"

#include "display/display_log.h"

#include <QProcessEnvironment>

#include <X11/Xlib.h>

#include <atomic>

namespace {

std::atomic<bool> Lost{false};

int LogProtocolError(Display* display, XErrorEvent* error) {
    char text[256] = {};
    XGetErrorText(display, error->error_code, text, sizeof text);
    qCWarning(lcDisplay, "X server refused request %d.%d: %s", int{error->request_code}, int{error->minor_code}, text);
    return 0;
}

int LogConnectionError(Display*) {
    Lost = true;
    qCWarning(lcDisplay, "lost the connection to the X server; no gamma ramp and no X screen-saver state from now on");
    return 0;
}

void KeepRunning(Display*, void*) {
    // Returning here instead of exiting leaves the connection dead but the program alive.
    Lost = true;
}

}  // namespace

void WatchXConnection(Display* display) {
    // Qt talks to the X server through xcb, not Xlib, so these process-wide handlers only ever
    // see this program's own Xlib connection.
    XSetErrorHandler(LogProtocolError);
    XSetIOErrorHandler(LogConnectionError);
    if (display) {
        XSetIOErrorExitHandler(display, KeepRunning, nullptr);
    }
}

bool XConnectionLost() {
    return Lost;
}

_XDisplay* TXConnection::Shared(TXConnection*& connection, const QProcessEnvironment& environment) {
    if (connection != nullptr) {
        return connection->FDisplay;
    }
    Display* x = nullptr;
    if (!environment.value(QStringLiteral("DISPLAY")).isEmpty() &&
        environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty()) {
        x = XOpenDisplay(environment.value(QStringLiteral("DISPLAY")).toLocal8Bit().constData());
        if (x) {
            WatchXConnection(x);
        } else {
            qCInfo(lcDisplay, "cannot open the X display; no gamma ramp and no X screen-saver state");
        }
    }
    connection = new TXConnection(x);
    return x;
}

TXConnection::~TXConnection() {
    if (FDisplay && !XConnectionLost()) {
        XCloseDisplay(FDisplay);
    }
}
