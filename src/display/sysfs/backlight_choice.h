#pragma once

#include <QString>
#include <QStringList>

// The devices (directories, or links to them) in backlightDir, e.g. "/sys/class/backlight", by
// name; empty when the folder is missing.
QStringList BacklightDeviceNames(const QString& backlightDir);

// The backlight device to drive among those in backlightDir: requested when it names one of them;
// otherwise the best by type, "firmware" before "platform" before "raw", skipping devices whose
// max_brightness is 0 or does not read, and the first by name among equals. Empty when none
// qualifies or the folder is missing.
QString ChooseBacklightDevice(const QString& backlightDir, const QString& requested);
