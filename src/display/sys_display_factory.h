#pragma once

#include "display/lcd_device.h"
#include "display/monitor_link.h"
#include "display/monitor_watch.h"
#include "display/sys_display.h"

#include <QProcessEnvironment>
#include <QString>

#include <memory>
#include <vector>

class QDBusConnection;

// The one place that picks this machine's display backends. For each interface the backends are
// tried in a fixed order, the last of which always serves:
// - panel: DAYLUME_BACKLIGHT=simulated, else a device under <sysfs>/class/backlight (firmware,
//   platform, raw), else the simulated panel (DAYLUME_SIMULATED_STATE);
// - power source: <sysfs>/class/power_supply;
// - screen saver: the session bus's screen-saver service, else the compositor's idle notification
//   in a Wayland session (the seat idle for DAYLUME_IDLE_TIMEOUT_MS, 10 minutes when unset), else
//   the X11 screen-saver extension, else none;
// - gamma ramp: the compositor's gamma control in a Wayland session, else XRandR on an X11
//   display, else none.
// <sysfs> is DAYLUME_SYSFS_ROOT, "/sys" when unset. A simulated panel that stands in for a missing
// backlight (not one asked for) is flagged: TSysDisplay::StandInPanel().
std::unique_ptr<TSysDisplay> CreateSysDisplay(const QProcessEnvironment& environment);

// Where the simulated panel keeps its state: DAYLUME_SIMULATED_STATE, else daylume-panel in the
// runtime folder.
QString SimulatedPanelStateFile(const QProcessEnvironment& environment);

// The external monitors beside the panel: every backlight device under <sysfs>/class/backlight
// that belongs to a monitor (the ddcci driver's), except the one DAYLUME_BACKLIGHT names as the
// panel; and the simulated monitor when DAYLUME_SIMULATED_MONITOR names its state file (each write
// taking DAYLUME_SIMULATED_MONITOR_MS milliseconds, 100 when unset, at most 10000).
TFoundMonitors CreateMonitorLinks(const QProcessEnvironment& environment);
// What tells when those come and go, or another program sets one: the kernel's device events
// under the real /sys, the files themselves under DAYLUME_SYSFS_ROOT.
std::unique_ptr<MonitorWatch> CreateMonitorWatch(const QProcessEnvironment& environment);

// The panel as CreateSysDisplay picks it, with the system bus given. sysfsRoot stands for "/sys"
// (empty means "/sys"); the caller passes DAYLUME_BACKLIGHT as backlightName and
// DAYLUME_SIMULATED_STATE as simulatedStateFile, empty meaning "$XDG_RUNTIME_DIR/daylume-panel".
// The device that ChooseBacklightDevice picks is driven through logind on systemBus (see
// TSysfsBacklight); a bus that is not connected, or a sysfsRoot other than "/sys", means writing
// its brightness file directly. "simulated", or a machine without any backlight device, gives the
// simulated panel; a machine whose backlight devices are all unusable gets the unavailable panel.
// The choice and why are logged.
std::unique_ptr<LcdDevice> CreateLcdDevice(const QString& sysfsRoot, const QString& backlightName,
                                           const QString& simulatedStateFile, const QDBusConnection& systemBus);
