#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <memory>

class QDBusConnection;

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
class LcdDevice {
public:
    virtual ~LcdDevice() = default;

    // A short name for the log ("simulated", "intel_backlight", "unavailable").
    virtual QString Name() const = 0;

    // Fills levels with the supported percentages; returns how many there are (0 .. 256), 0 when
    // the request fails. Entries from the count on are left alone.
    virtual int QuerySupportedBrightness(TBRIGHTNESSLIST& levels) = 0;

    // Reads the present AC and DC percentages into brightness; false, and brightness untouched,
    // when the request fails.
    virtual bool QueryDisplayBrightness(TBRIGHTNESS& brightness) = 0;

    // Sets the value(s) the policy names: AC, DC or both. False when the request fails.
    virtual bool SetDisplayBrightness(const TBRIGHTNESS& brightness) = 0;

    // The power source changed. A panel with one brightness keeps the AC and the DC value itself
    // and shows the one of the present source; a panel that keeps both needs nothing here.
    virtual void SetOnBattery(bool onBattery) { (void)onBattery; }
};

// A panel that cannot be reached: every request fails.
class UnavailableLcdDevice final : public LcdDevice {
public:
    QString Name() const override { return QStringLiteral("unavailable"); }
    int QuerySupportedBrightness(TBRIGHTNESSLIST&) override { return 0; }
    bool QueryDisplayBrightness(TBRIGHTNESS&) override { return false; }
    bool SetDisplayBrightness(const TBRIGHTNESS&) override { return false; }
};

// The backlight device to drive among the devices (directories, or links to them) in backlightDir,
// e.g. "/sys/class/backlight": requested when it names one of them; otherwise the best by type,
// "firmware" before "platform" before "raw", skipping devices whose max_brightness is 0 or does
// not read, and the first by name among equals. Empty when none qualifies or the folder is missing.
QString ChooseBacklightDevice(const QString& backlightDir, const QString& requested);

// The one place that decides which panel the program drives. sysfsRoot stands for "/sys" (empty
// means "/sys"); the caller passes DAYLUME_BACKLIGHT as backlightName and DAYLUME_SIMULATED_STATE
// as simulatedStateFile, empty meaning "$XDG_RUNTIME_DIR/daylume-panel". The device that
// ChooseBacklightDevice picks is driven through logind on systemBus (see SysfsBacklight); a bus
// that is not connected, or a sysfsRoot other than "/sys", means writing its brightness file
// directly. "simulated", or a machine without any backlight device, gives the simulated panel; a
// machine whose backlight devices are all unusable gets the unavailable panel. The choice and why
// are logged.
std::unique_ptr<LcdDevice> CreateLcdDevice(const QString& sysfsRoot, const QString& backlightName,
                                           const QString& simulatedStateFile, const QDBusConnection& systemBus);
