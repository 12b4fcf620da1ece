#pragma once

#include "display/change_notifier.h"

#include <QString>

#include <array>
#include <cstdint>

// The brightness record the panel exchanges: which value applies and the mains (AC) and battery
// (DC) percentages.
struct TBRIGHTNESS {
    std::uint8_t ucDisplayPolicy = 3;  // 1: AC applies, 2: DC applies, 3: both
    std::uint8_t ucACBrightness = 0;   // percent on mains power
    std::uint8_t ucDCBrightness = 0;   // percent on battery
};

inline constexpr std::uint8_t DISPLAYPOLICY_AC = 1;
inline constexpr std::uint8_t DISPLAYPOLICY_DC = 2;
inline constexpr std::uint8_t DISPLAYPOLICY_BOTH = 3;

// The supported levels, one percentage per byte, in the order the panel lists them.
using TBRIGHTNESSLIST = std::array<std::uint8_t, 256>;

// The three requests the panel understands. Each may fail quietly: a failed request leaves the
// caller's buffer as the caller filled it.
class LcdDevice : public ChangeNotifier {
public:
    virtual ~LcdDevice() = default;

    // A short name for the log ("simulated", "intel_backlight", "unavailable").
    virtual QString Name() const = 0;

    // Fills levels with the supported percentages; returns how many there are (0 .. 256), 0 when
    // the request fails. Entries from the count on are left alone. A panel without levels is one
    // whose brightness cannot be set (see TSysDisplay::CanSetBrightness).
    virtual int QuerySupportedBrightness(TBRIGHTNESSLIST& levels) = 0;

    // Reads the present AC and DC percentages into brightness; false, and brightness untouched,
    // when the request fails.
    virtual bool QueryDisplayBrightness(TBRIGHTNESS& brightness) = 0;

    // Sets the value(s) the policy names: AC, DC or both, as percentages (a byte: values above 100
    // are passed on as they are). False, and nothing changed, when the policy names neither or the
    // request fails.
    virtual bool SetDisplayBrightness(const TBRIGHTNESS& brightness) = 0;

    // The power source changed. A panel with one brightness keeps the AC and the DC value itself
    // and shows the one of the present source; a panel that keeps both needs nothing here.
    virtual void SetOnBattery(bool onBattery) { (void)onBattery; }

    // Whether something other than this program (the brightness keys, the desktop, another tool)
    // changed the panel since this program's last request. If so, fills shown with the values the
    // panel holds now, its policy naming the ones that changed (AC, DC or both), takes them as the
    // panel's own and returns true, so each change is told once. False while a write of ours is on
    // its way. Asked four times a second unless the device notifies its changes (then after each
    // notice, and now and then), so it must be cheap.
    virtual bool PollOutsideChange(TBRIGHTNESS& shown) {
        (void)shown;
        return false;
    }
    // Whether the change PollOutsideChange last told came with the device's return after it had
    // gone (a driver reloaded, which makes the device anew at the driver's default): nobody's
    // hand. Asking clears it.
    virtual bool TakeReappearance() { return false; }
};

// A panel that cannot be reached: every request fails.
class TUnavailableLcdDevice final : public LcdDevice {
public:
    QString Name() const override { return QStringLiteral("unavailable"); }
    int QuerySupportedBrightness(TBRIGHTNESSLIST&) override { return 0; }
    bool QueryDisplayBrightness(TBRIGHTNESS&) override { return false; }
    bool SetDisplayBrightness(const TBRIGHTNESS&) override { return false; }
    bool NotifiesChanges() const override { return true; }  // nothing ever changes
};
