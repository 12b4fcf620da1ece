#pragma once

#include "display/lcd_device.h"

#include <QDBusConnection>
#include <QObject>
#include <QSet>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

class QDBusPendingCallWatcher;
class TLogindSessionProxy;
class TUeventListener;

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
//
// Every request reads the device afresh, so a device that goes away while the program runs only
// makes the requests fail (logged once per distinct problem). The poll for changes made outside
// the program is the exception: it keeps the brightness file open. Under the real /sys the kernel
// announces every change of the device's brightness, ours and others' (ListenForKernelEvents):
// the device then notifies, and also when logind has answered, since a change that came while
// our write was on its way could not be told from ours until then.
class TSysfsBacklight final : public QObject, public LcdDevice {
    Q_OBJECT

public:
    // deviceDir: <sysfs>/class/backlight/<name>. systemBus: where logind is asked; a bus that is
    // not connected means direct writes only.
    TSysfsBacklight(QString deviceDir, const QDBusConnection& systemBus, QObject* parent = nullptr);
    // A request still waiting behind the call in flight is sent to logind without waiting for the
    // answer, so the brightness restored at exit is not lost with the event loop.
    ~TSysfsBacklight() override;

    QString Name() const override;
    int QuerySupportedBrightness(TBRIGHTNESSLIST& levels) override;
    bool QueryDisplayBrightness(TBRIGHTNESS& brightness) override;
    bool SetDisplayBrightness(const TBRIGHTNESS& brightness) override;
    void SetOnBattery(bool onBattery) override;
    // Compares the device's brightness file with the raw value last written by this program (or
    // found at start). The file stays open between polls and is read with one pread.
    bool PollOutsideChange(TBRIGHTNESS& shown) override;
    // The brightness file went away (removed, or reads failing as a removed device's do) and reads
    // again.
    bool TakeReappearance() override { return std::exchange(FCameBack, false); }

    // Follows the kernel's backlight events for this device from now on; false when they cannot
    // be had.
    bool ListenForKernelEvents();
    bool NotifiesChanges() const override;

    // The mappings, for the tests. Halves round up. LevelList fills levels like
    // QuerySupportedBrightness and returns the count (0 when maxBrightness <= 0). PercentToRaw
    // clamps the percentage to 0..100 and gives raw 1 for anything that would be raw 0 (0 when
    // maxBrightness <= 0). RawToPercent clamps raw to 0..maxBrightness (0 when maxBrightness <= 0).
    static int LevelList(int maxBrightness, TBRIGHTNESSLIST& levels);
    static int PercentToRaw(int percent, int maxBrightness);
    static int RawToPercent(int raw, int maxBrightness);

private:
    // The number an attribute of the device holds; nothing (logged once) when it does not read.
    std::optional<int> ReadNumberAttribute(const QString& attribute);
    bool Show(int percent);
    bool Write(int raw);
    void SendToLogind(int raw);
    void LogindAnswered(QDBusPendingCallWatcher* call);
    bool WriteDirectly(int raw);
    void LogOnce(const QString& message);
    // The brightness file's number through the descriptor kept open for polling.
    std::optional<int> PollBrightnessFile();

    QString FDeviceDir;
    QString FName;
    TLogindSessionProxy* FLogind = nullptr;  // made when there is a system bus
    bool FUseLogind;
    bool FOnBattery = false;
    std::uint8_t FAC = 0;
    std::uint8_t FDC = 0;
    int FMax = 0;                     // max_brightness as found at start, for the poll
    std::optional<int> FExpectedRaw;  // what the device holds after our last write
    std::optional<int> FFoundRaw;     // what the device held when it was opened
    // The raw value of our last write, and the percentage it was for.
    std::optional<std::pair<int, std::uint8_t>> FOwnWrite;
    int FPollFd = -1;
    bool FLost = false;            // the brightness file has gone since it last read
    bool FCameBack = false;        // the last change told came with its return
    std::optional<int> FInFlight;  // raw value of the call logind has not answered yet
    std::optional<int> FWaiting;   // the latest request behind it
    QSet<QString> FLogged;
    std::unique_ptr<TUeventListener> FEvents;
};
