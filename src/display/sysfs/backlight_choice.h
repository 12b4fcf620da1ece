#pragma once

#include <QString>
#include <QStringList>

// The devices (directories, or links to them) in backlightDir, e.g. "/sys/class/backlight", by
// name; empty when the folder is missing.
QStringList BacklightDeviceNames(const QString& backlightDir);

// Where a backlight device sits, from the path of its folder with the links resolved
// (/sys/devices/...): behind a built-in panel's connector (a drm connector named eDP, LVDS or DSI),
// in an external monitor (under an i2c client such as 7-0037, where the ddcci driver puts it, or
// named ddcci*), or elsewhere (a firmware or platform interface).
enum class TBacklightPlace { BuiltInConnector, ExternalMonitor, Other };
TBacklightPlace BacklightPlace(const QString& name, const QString& resolvedPath);

// The built-in panel's backlight device among those in backlightDir: requested when it names one
// of them; otherwise, skipping devices whose max_brightness is 0 or does not read and every
// external monitor, one behind a built-in panel's connector before any other, then by type,
// "firmware" before "platform" before "raw", and the first by name among equals. Empty when none
// qualifies or the folder is missing.
QString ChooseBacklightDevice(const QString& backlightDir, const QString& requested);

// The backlight devices in backlightDir that belong to external monitors (see BacklightPlace) and
// have a usable max_brightness, by name, except the one named panel (a monitor the user asked to
// drive as the panel).
QStringList ExternalMonitorBacklights(const QString& backlightDir, const QString& panel);
