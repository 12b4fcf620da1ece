#pragma once

#include "display/sys_display.h"

#include <QProcessEnvironment>

#include <memory>

// The one place that picks this machine's display backends, in a fixed order, each ending in a
// harmless "unavailable" one:
// - panel: DAYLUME_BACKLIGHT=simulated, else a device under <sysfs>/class/backlight, else the
//   simulated panel (DAYLUME_SIMULATED_STATE);
// - power source: <sysfs>/class/power_supply;
// - screen saver: the session bus's screen-saver service, else the X11 screen-saver extension;
// - gamma ramp: XRandR on an X11 display, else none (Wayland, no display).
// <sysfs> is DAYLUME_SYSFS_ROOT, "/sys" when unset.
std::unique_ptr<TSysDisplay> CreateSysDisplay(const QProcessEnvironment& environment);
