#include "display/sys_display_factory.h"

#include "display/dbus/dbus_screen_saver_probe.h"
#include "display/ddc/ddc_discovery.h"
#ifdef DAYLUME_HAVE_DDCUTIL
#include "display/ddc/ddcutil_api.h"
#endif
#include "display/display_log.h"
#include "display/gamma_ramp.h"
#include "display/screen_saver_chain.h"
#include "display/screen_saver_probe.h"
#include "display/simulated/simulated_lcd_device.h"
#include "display/simulated/simulated_monitor_link.h"
#include "display/sysfs/backlight_choice.h"
#include "display/sysfs/sysfs_backlight.h"
#include "display/sysfs/sysfs_monitor_link.h"
#include "display/sysfs/sysfs_monitor_watch.h"
#include "display/sysfs/sysfs_power_source.h"
#ifdef DAYLUME_HAVE_WAYLAND
#include "display/wayland/wayland_connection.h"
#include "display/wayland/wayland_idle_probe.h"
#include "display/wayland/wlr_gamma_ramp.h"
#endif
#include "display/x11/x_connection.h"
#include "display/x11/x_screen_saver_probe.h"
#include "display/x11/xrandr_gamma_ramp.h"

#include <QDBusConnection>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <iterator>
#include <set>
#include <vector>

class TWaylandConnection;

namespace {

// What the backends are picked from. The X connection is opened by the first X11 backend that is
// asked for and shared by the others, and so is the Wayland connection by the Wayland backends.
struct TBackendSetup {
    QProcessEnvironment Environment;
    QString SysfsRoot;           // "/sys" unless told otherwise
    QString BacklightName;       // DAYLUME_BACKLIGHT
    QString SimulatedStateFile;  // where a simulated panel keeps its state
    QDBusConnection SystemBus;
    TXConnection* XConnection = nullptr;
    TWaylandConnection* WaylandConnection = nullptr;
    bool StandInPanel = false;  // the simulated panel took the place of a missing backlight
    // Backends made for the running program listen for their changes (they need its event loop).
    bool ListenForEvents = false;
};

// One backend of an interface: whether it can serve on this machine, and how to make it.
template <class TBackend>
struct TBackendEntry {
    const char* Name;
    bool (*Available)(TBackendSetup& setup);
    std::unique_ptr<TBackend> (*Create)(TBackendSetup& setup);
};

bool Always(TBackendSetup&) {
    return true;
}

template <class TBackend, std::size_t N>
std::unique_ptr<TBackend> CreateFirstAvailable(const TBackendEntry<TBackend> (&table)[N], TBackendSetup& setup) {
    for (const TBackendEntry<TBackend>& entry : table) {
        if (entry.Available(setup)) {
            return entry.Create(setup);
        }
    }
    return nullptr;  // not reached: the last entry always serves
}

// The toolkit's runtime folder, with its checks of the folder's owner and rights. Without
// XDG_RUNTIME_DIR the toolkit warns at every question and has warned once already; this question
// adds no second warning.
QtMessageHandler PreviousHandler = nullptr;

void DropRuntimeWarning(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (!message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))) {
        if (PreviousHandler != nullptr) {
            PreviousHandler(type, context, message);
        }
    }
}

QString RuntimeLocationQuietly() {
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    }
    PreviousHandler = qInstallMessageHandler(&DropRuntimeWarning);
    const QString location = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    qInstallMessageHandler(PreviousHandler);
    return location;
}

QString StateFileOrDefault(const QString& simulatedStateFile) {
    if (!simulatedStateFile.isEmpty()) {
        return simulatedStateFile;
    }
    QString runtimeDir = RuntimeLocationQuietly();
    if (runtimeDir.isEmpty()) {
        // Without a usable runtime folder the state still needs a home that is not "/".
        runtimeDir = QDir::tempPath();
    }
    return QDir(runtimeDir).filePath(QStringLiteral("daylume-panel"));
}

QString SysfsRoot(const TBackendSetup& setup) {
    return setup.SysfsRoot.isEmpty() ? QStringLiteral("/sys") : setup.SysfsRoot;
}

bool IsRealSysfs(const TBackendSetup& setup) {
    return QDir::cleanPath(SysfsRoot(setup)) == u"/sys";
}

QString BacklightDir(const TBackendSetup& setup) {
    return QDir::cleanPath(SysfsRoot(setup) + QStringLiteral("/class/backlight"));
}

#if defined(DAYLUME_HAVE_XRANDR) || defined(DAYLUME_HAVE_XSS)
// The session's X display, opened by the first X11 backend that asks; nullptr without one.
_XDisplay* XDisplay(TBackendSetup& setup) {
    return TXConnection::Shared(setup.XConnection, setup.Environment);
}

bool HasXDisplay(TBackendSetup& setup) {
    return XDisplay(setup) != nullptr;
}
#endif

#ifdef DAYLUME_HAVE_WAYLAND
// The session's compositor, reached by the first Wayland backend that asks; nullptr outside a
// Wayland session or when it cannot be reached.
TWaylandConnection* Wayland(TBackendSetup& setup) {
    return TWaylandConnection::Shared(setup.WaylandConnection, setup.Environment);
}

// A compositor has no screen saver; the seat idle this long stands in for it. Ten minutes is the X
// server's own default screen-saver timeout.
constexpr int DefaultIdleTimeoutMs = 10 * 60 * 1000;

int IdleTimeoutMs(const TBackendSetup& setup) {
    bool ok = false;
    const int value = setup.Environment.value(QStringLiteral("DAYLUME_IDLE_TIMEOUT_MS")).toInt(&ok);
    return ok && value > 0 ? value : DefaultIdleTimeoutMs;
}

bool HasWaylandIdle(TBackendSetup& setup) {
    TWaylandConnection* connection = Wayland(setup);
    return connection && connection->Seat() && (connection->IdleNotifier() || connection->KdeIdle());
}

bool HasWaylandGamma(TBackendSetup& setup) {
    TWaylandConnection* connection = Wayland(setup);
    return connection && connection->GammaManager() && !connection->Outputs().empty();
}
#endif

// ---------------------------------------------------------------------------------------------
// The panel

std::unique_ptr<LcdDevice> CreateWatchedSimulatedPanel(TBackendSetup& setup) {
    auto panel = std::make_unique<TSimulatedLcdDevice>(setup.SimulatedStateFile);
    if (setup.ListenForEvents) {
        panel->ListenForChanges();
    }
    return panel;
}

bool SimulatedRequested(TBackendSetup& setup) {
    return setup.BacklightName == u"simulated";
}

std::unique_ptr<LcdDevice> CreateRequestedSimulatedPanel(TBackendSetup& setup) {
    qCInfo(lcDisplay) << "Simulated panel requested; its state lives in" << setup.SimulatedStateFile;
    return CreateWatchedSimulatedPanel(setup);
}

bool HasBacklightDevices(TBackendSetup& setup) {
    return !BacklightDeviceNames(BacklightDir(setup)).isEmpty();
}

std::unique_ptr<LcdDevice> CreateSysfsBacklight(TBackendSetup& setup) {
    const QString backlightDir = BacklightDir(setup);
    const QString chosen = ChooseBacklightDevice(backlightDir, setup.BacklightName);
    if (chosen.isEmpty()) {
        // There is a panel, but none we can drive: pretending with a simulated one would hide that.
        qCWarning(lcDisplay).noquote()
            << QStringLiteral("No usable backlight device under %1; the panel cannot be set").arg(backlightDir);
        return std::make_unique<TUnavailableLcdDevice>();
    }
    qCInfo(lcDisplay).noquote() << QStringLiteral("Backlight device %1").arg(chosen);
    // logind only ever sets devices under the real /sys. Under another root (a test's or a demo's
    // tree) it would set the machine's own panel of the same name, so there the file is written.
    const bool realSysfs = IsRealSysfs(setup);
    auto backlight = std::make_unique<TSysfsBacklight>(
        QDir(backlightDir).filePath(chosen),
        realSysfs ? setup.SystemBus : QDBusConnection(QStringLiteral("daylume-no-bus")));
    // Only the real tree's files have the kernel behind them to announce their changes.
    if (realSysfs && setup.ListenForEvents) {
        backlight->ListenForKernelEvents();
    }
    return backlight;
}

std::unique_ptr<LcdDevice> CreateSimulatedPanel(TBackendSetup& setup) {
    qCInfo(lcDisplay).noquote()
        << QStringLiteral("No backlight device under %1; using the simulated panel").arg(BacklightDir(setup));
    setup.StandInPanel = true;
    return CreateWatchedSimulatedPanel(setup);
}

const TBackendEntry<LcdDevice> PanelBackends[] = {
    {"simulated panel on request", SimulatedRequested, CreateRequestedSimulatedPanel},
    {"sysfs backlight device", HasBacklightDevices, CreateSysfsBacklight},
    {"simulated panel", Always, CreateSimulatedPanel},
};

// ---------------------------------------------------------------------------------------------
// The screen saver

std::unique_ptr<ScreenSaverProbe> CreateSessionBusProbe(TBackendSetup&) {
    return std::make_unique<TDBusScreenSaverProbe>(QDBusConnection::sessionBus());
}

std::unique_ptr<ScreenSaverProbe> CreateNoScreenSaverProbe(TBackendSetup&) {
    return std::make_unique<TUnavailableScreenSaverProbe>();
}

const TBackendEntry<ScreenSaverProbe> ScreenSaverBackends[] = {
    {"session-bus screen-saver service", Always, CreateSessionBusProbe},
#ifdef DAYLUME_HAVE_WAYLAND
    // Only a Wayland session has a compositor to ask, and it knows its seat's input, which the X
    // server of Xwayland does not see.
    {"Wayland idle notification", HasWaylandIdle,
     [](TBackendSetup& setup) -> std::unique_ptr<ScreenSaverProbe> {
         return std::make_unique<TWaylandIdleProbe>(Wayland(setup), IdleTimeoutMs(setup));
     }},
#endif
#ifdef DAYLUME_HAVE_XSS
    {"X11 screen-saver extension", HasXDisplay,
     [](TBackendSetup& setup) -> std::unique_ptr<ScreenSaverProbe> {
         return std::make_unique<TXScreenSaverProbe>(XDisplay(setup));
     }},
#endif
    {"none", Always, CreateNoScreenSaverProbe},
};

std::unique_ptr<ScreenSaverProbe> CreateScreenSaverProbe(TBackendSetup& setup) {
    std::vector<std::unique_ptr<ScreenSaverProbe>> probes;
    for (const TBackendEntry<ScreenSaverProbe>& entry : ScreenSaverBackends) {
        if (entry.Available(setup)) {
            probes.push_back(entry.Create(setup));
        }
    }
    return std::make_unique<TScreenSaverChain>(std::move(probes));
}

// ---------------------------------------------------------------------------------------------
// The gamma ramp

std::unique_ptr<GammaRamp> CreateNoGammaRamp(TBackendSetup&) {
    return std::make_unique<TUnavailableGammaRamp>();
}

const TBackendEntry<GammaRamp> GammaBackends[] = {
#ifdef DAYLUME_HAVE_WAYLAND
    {"wlr gamma control in a Wayland session", HasWaylandGamma,
     [](TBackendSetup& setup) -> std::unique_ptr<GammaRamp> {
         return std::make_unique<TWlrGammaRamp>(Wayland(setup));
     }},
#endif
#ifdef DAYLUME_HAVE_XRANDR
    // Only an X11 session: Xwayland's ramps are not the screen's, so a Wayland session without the
    // compositor's gamma control gets none.
    {"XRandR on an X11 display", HasXDisplay,
     [](TBackendSetup& setup) -> std::unique_ptr<GammaRamp> {
         return std::make_unique<TXRandrGammaRamp>(XDisplay(setup));
     }},
#endif
    {"unavailable", Always, CreateNoGammaRamp},
};

}  // namespace

std::unique_ptr<LcdDevice> CreateLcdDevice(const QString& sysfsRoot, const QString& backlightName,
                                           const QString& simulatedStateFile, const QDBusConnection& systemBus) {
    TBackendSetup setup{QProcessEnvironment(), sysfsRoot, backlightName, StateFileOrDefault(simulatedStateFile),
                        systemBus};
    return CreateFirstAvailable(PanelBackends, setup);
}

TFoundMonitors CreateMonitorLinks(const QProcessEnvironment& environment) {
    QString sysfsRoot = environment.value(QStringLiteral("DAYLUME_SYSFS_ROOT"));
    if (sysfsRoot.isEmpty()) {
        sysfsRoot = QStringLiteral("/sys");
    }
    const QString backlightDir = QDir::cleanPath(sysfsRoot + QStringLiteral("/class/backlight"));
    std::vector<std::unique_ptr<MonitorLink>> links;
    for (const QString& name :
         ExternalMonitorBacklights(backlightDir, environment.value(QStringLiteral("DAYLUME_BACKLIGHT")))) {
        const QString folder = QDir(backlightDir).filePath(name);
        links.push_back(std::make_unique<TSysfsMonitorLink>(folder, QFileInfo(folder).canonicalFilePath(), sysfsRoot));
    }
    // The other monitors on the drm connectors, over DDC/CI. A test's tree has no /dev of its own;
    // a build without the library has nothing to reach them with, nor anything to advise.
    std::vector<TClosedMonitor> closed;
#ifdef DAYLUME_HAVE_DDCUTIL
    if (QDir::cleanPath(sysfsRoot) == u"/sys") {
        std::set<int> taken;
        for (const auto& link : links) {
            taken.insert(link->I2cBus());
        }
        TFoundMonitors ddc = CreateDdcMonitorLinks(sysfsRoot, QStringLiteral("/dev"), taken, SharedDdcutilApi());
        std::move(ddc.Links.begin(), ddc.Links.end(), std::back_inserter(links));
        closed = std::move(ddc.Closed);
    }
#endif
    if (const QString simulated = environment.value(QStringLiteral("DAYLUME_SIMULATED_MONITOR"));
        !simulated.isEmpty()) {
        bool ok = false;
        const int writeMs = environment.value(QStringLiteral("DAYLUME_SIMULATED_MONITOR_MS")).toInt(&ok);
        const std::chrono::milliseconds writeTime(ok ? std::clamp(writeMs, 0, 10000) : 100);
        links.push_back(std::make_unique<TSimulatedMonitorLink>(simulated, writeTime));
    }
    return {std::move(links), std::move(closed)};
}

QString SimulatedPanelStateFile(const QProcessEnvironment& environment) {
    return StateFileOrDefault(environment.value(QStringLiteral("DAYLUME_SIMULATED_STATE")));
}

std::unique_ptr<MonitorWatch> CreateMonitorWatch(const QProcessEnvironment& environment) {
    QString sysfsRoot = environment.value(QStringLiteral("DAYLUME_SYSFS_ROOT"));
    if (sysfsRoot.isEmpty()) {
        sysfsRoot = QStringLiteral("/sys");
    }
    return std::make_unique<TSysfsMonitorWatch>(sysfsRoot, QDir::cleanPath(sysfsRoot) == u"/sys");
}

std::unique_ptr<TSysDisplay> CreateSysDisplay(const QProcessEnvironment& environment) {
    QString sysfsRoot = environment.value(QStringLiteral("DAYLUME_SYSFS_ROOT"));
    if (sysfsRoot.isEmpty()) {
        sysfsRoot = QStringLiteral("/sys");
    }
    TBackendSetup setup{environment, sysfsRoot, environment.value(QStringLiteral("DAYLUME_BACKLIGHT")),
                        StateFileOrDefault(environment.value(QStringLiteral("DAYLUME_SIMULATED_STATE"))),
                        QDBusConnection::systemBus()};

    setup.ListenForEvents = true;

    std::unique_ptr<LcdDevice> device = CreateFirstAvailable(PanelBackends, setup);
    // One backend: a machine without a power-supply folder is a desktop and runs on mains.
    auto power = std::make_unique<TSysfsPowerSource>(sysfsRoot);
    if (IsRealSysfs(setup)) {
        power->ListenForKernelEvents();
    }
    std::unique_ptr<ScreenSaverProbe> screenSaver = CreateScreenSaverProbe(setup);
    std::unique_ptr<GammaRamp> gamma = CreateFirstAvailable(GammaBackends, setup);

    auto display =
        std::make_unique<TSysDisplay>(std::move(device), std::move(power), std::move(screenSaver), std::move(gamma));
    display->SetStandInPanel(setup.StandInPanel);
    if (setup.XConnection != nullptr) {
        setup.XConnection->setParent(display.get());
    }
#ifdef DAYLUME_HAVE_WAYLAND
    if (setup.WaylandConnection != nullptr) {
        setup.WaylandConnection->setParent(display.get());
    }
#endif
    return display;
}
