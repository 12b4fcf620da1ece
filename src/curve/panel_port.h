#pragma once

#include <cstdint>

// The built-in panel as the adjustment cycle, the hand controls and the script functions drive it.
// The display component (TSysDisplay) implements it; tests hand in a fake.
//
// Brightness values are percentages in a byte and go to the panel as given: nothing here clamps
// them to 0..100 or snaps them to a level (a caller that wants either does it with Levels and
// GetBrightnessIndex). A panel that cannot be reached lists no levels, reads 0 and takes every
// write without effect; no call reports a failure. Everything runs on the user-interface thread.
class PanelPort {
public:
    virtual ~PanelPort() = default;

    // Whether the screen saver runs; the panel is held dimmed to the lower limit meanwhile
    // (TScreenSaverDimming). False where the screen saver cannot be watched.
    virtual bool InScreenSaver() const = 0;
    // Whether the machine runs on battery, where the panel shows its DC value. Where the power
    // source cannot be asked, it stays what it was: false, mains, from the start.
    virtual bool InBattery() const = 0;

    // Whether the panel's brightness can be set at all: it listed its levels. False for a panel
    // that could not be reached.
    virtual bool CanSetBrightness() const = 0;
    // How many levels the panel listed (0 .. 256); 0 for a panel that could not be reached.
    virtual int LevelsCount() const = 0;
    // The level at index (percent), in the order the panel lists them; 50 for an index outside the
    // list, and for every index when there are no levels.
    virtual std::uint8_t Levels(int index) const = 0;
    // The first index whose level equals bright; else the index of the higher of two neighbouring
    // levels that bright lies between; else -1 (below the first level, above the last, no levels).
    virtual int GetBrightnessIndex(int bright) const = 0;

    // The mains (AC) brightness, read from the device at each call (percent; during a fade, the
    // value the fade goes to; 0 when the panel cannot be read).
    virtual std::uint8_t ACBrightness() = 0;
    // The mains brightness the program last gave the panel (where a fade goes), or the one set by
    // hand that the watch last saw; the device is not asked.
    virtual std::uint8_t LastACBrightness() const = 0;
    // Sets the mains brightness at once; a fade that runs ends.
    virtual void SetACBrightness(std::uint8_t value) = 0;
    // Sets the mains brightness through the levels in between, over the display's fade time; a
    // jump where it does not fade (no fade time, on battery, no level in between).
    virtual void FadeACBrightness(std::uint8_t value) = 0;
    // Sets the battery (DC) brightness at once.
    virtual void SetDCBrightness(std::uint8_t value) = 0;
    // The brightness Game mode gives back when it ends (percent); the panel does not change now.
    virtual void SetBrightnessNor(std::uint8_t value) = 0;
};
