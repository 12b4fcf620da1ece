#pragma once

#include "display/lcd_device.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <cstdint>

// The panel behind one device of /sys/class/backlight.
//
// The device has one brightness in raw steps 0..max_brightness. Percentages map to raw values as
// round(percent * max / 100), clamped to the device's range; 0 % is written as raw 1, the lowest
// step that is still lit, because raw 0 switches many panels off. With max_brightness up to 100
// every raw step is a level (round(100 * raw / max), duplicates dropped); above that the levels
// are the percentages 0..100.
//
// The device keeps a mains (AC) and a battery (DC) value and shows the one of the present power
// source (SetOnBattery); both start at the device's present brightness.
//
// Writes go through logind's Session.SetBrightness on the system bus, which lets the active
// session's user set the brightness without root. They are asynchronous: one write is in flight
// at a time and only the latest request waits behind it. When logind is absent or refuses, the
// device's brightness file is written directly instead; the reason goes to the log once.
class SysfsBacklight final : public QObject, public LcdDevice {
    Q_OBJECT

public:
    // deviceDir: <sysfs>/class/backlight/<name>. systemBus: where logind is asked; a bus that is
    // not connected means direct writes only.
    SysfsBacklight(QString deviceDir, const QDBusConnection& systemBus, QObject* parent = nullptr);

    QString Name() const override;
    int QuerySupportedBrightness(TBRIGHTNESSLIST& levels) override;
    bool QueryDisplayBrightness(TBRIGHTNESS& brightness) override;
    bool SetDisplayBrightness(const TBRIGHTNESS& brightness) override;
    void SetOnBattery(bool onBattery) override;

    // The mappings, for the tests.
    static int LevelList(int maxBrightness, TBRIGHTNESSLIST& levels);
    static int PercentToRaw(int percent, int maxBrightness);
    static int RawToPercent(int raw, int maxBrightness);
};
