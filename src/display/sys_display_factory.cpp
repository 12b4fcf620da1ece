#include "display/sys_display_factory.h"

#include "display/dbus/dbus_screen_saver_probe.h"
#include "display/display_log.h"
#include "display/sysfs/sysfs_power_source.h"

#include <QDBusConnection>

#include <functional>

#ifdef DAYLUME_HAVE_XRANDR
#include "display/x11/xrandr_gamma_ramp.h"
#endif
#ifdef DAYLUME_HAVE_XSS
#include "display/x11/x_screen_saver_probe.h"
#endif
#if defined(DAYLUME_HAVE_XRANDR) || defined(DAYLUME_HAVE_XSS)
#include "display/x11/x_connection.h"

#include <X11/Xlib.h>
#endif

namespace {

// The session bus's service when one is there, the X11 extension otherwise.
class TScreenSaverProbes final : public ScreenSaverProbe {
public:
    TScreenSaverProbes(std::unique_ptr<DBusScreenSaverProbe> bus, std::unique_ptr<ScreenSaverProbe> x,
                       std::function<bool()> xAvailable)
        : FBus(std::move(bus)), FX(std::move(x)), FXAvailable(std::move(xAvailable)) {}

    bool Running() override {
        if (FBus->Available()) {
            return FBus->Running();
        }
        return FX && FXAvailable() && FX->Running();
    }

private:
    std::unique_ptr<DBusScreenSaverProbe> FBus;
    std::unique_ptr<ScreenSaverProbe> FX;
    std::function<bool()> FXAvailable;
};

#if defined(DAYLUME_HAVE_XRANDR) || defined(DAYLUME_HAVE_XSS)
// A connection of our own to the X server for the gamma ramps and the screen-saver events, closed
// after the backends that use it (it is a child of the display component, whose members go first).
class TXConnection final : public QObject {
public:
    explicit TXConnection(Display* display) : FDisplay(display) {}
    ~TXConnection() override {
        if (FDisplay && !XConnectionLost()) {
            XCloseDisplay(FDisplay);
        }
    }
    Display* Get() const { return FDisplay; }

private:
    Display* FDisplay;
};
#endif

}  // namespace

std::unique_ptr<TSysDisplay> CreateSysDisplay(const QProcessEnvironment& environment) {
    QString sysfsRoot = environment.value(QStringLiteral("DAYLUME_SYSFS_ROOT"));
    if (sysfsRoot.isEmpty()) {
        sysfsRoot = QStringLiteral("/sys");
    }
    std::unique_ptr<LcdDevice> device =
        CreateLcdDevice(sysfsRoot, environment.value(QStringLiteral("DAYLUME_BACKLIGHT")),
                        environment.value(QStringLiteral("DAYLUME_SIMULATED_STATE")), QDBusConnection::systemBus());
    auto power = std::make_unique<SysfsPowerSource>(sysfsRoot);

    std::unique_ptr<ScreenSaverProbe> xProbe;
    std::function<bool()> xAvailable = [] { return false; };
    std::unique_ptr<GammaRamp> gamma = std::make_unique<UnavailableGammaRamp>();
#if defined(DAYLUME_HAVE_XRANDR) || defined(DAYLUME_HAVE_XSS)
    // Only an X11 session has ramps and the extension; a Wayland session refuses both.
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
    auto* connection = new TXConnection(x);
#ifdef DAYLUME_HAVE_XSS
    if (x) {
        auto probe = std::make_unique<XScreenSaverProbe>(x);
        XScreenSaverProbe* raw = probe.get();
        xAvailable = [raw] { return raw->Available(); };
        xProbe = std::move(probe);
    }
#endif
#ifdef DAYLUME_HAVE_XRANDR
    if (x) {
        gamma = std::make_unique<XRandrGammaRamp>(x);
    }
#endif
#endif

    auto screenSaver = std::make_unique<TScreenSaverProbes>(
        std::make_unique<DBusScreenSaverProbe>(QDBusConnection::sessionBus()), std::move(xProbe), xAvailable);
    auto display =
        std::make_unique<TSysDisplay>(std::move(device), std::move(power), std::move(screenSaver), std::move(gamma));
#if defined(DAYLUME_HAVE_XRANDR) || defined(DAYLUME_HAVE_XSS)
    connection->setParent(display.get());
#endif
    return display;
}
