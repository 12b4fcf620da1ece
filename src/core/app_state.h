#pragma once

#include "core/long_bool.h"
#include "core/sun_time.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <vector>

// The slot spacings the interval list offers, in minutes, by item index.
inline constexpr std::array<std::int32_t, 7> CheckIntervals{5, 10, 15, 20, 30, 45, 60};
inline constexpr std::int32_t DefaultCheckInterval = 5;

// minutes when the interval list offers it, else DefaultCheckInterval. Any other spacing (a
// hand-edited settings file) lays the slots out where the list's "5 Minutes" says they are not:
// 0 piles them on the sunrise minute, 1440 puts the next one tomorrow.
constexpr std::int32_t UsableCheckInterval(std::int32_t minutes) {
    return std::find(CheckIntervals.begin(), CheckIntervals.end(), minutes) != CheckIntervals.end()
               ? minutes
               : DefaultCheckInterval;
}

// An external monitor's own settings, kept by its id (see MonitorLink::Id).
struct TMonitorSetting {
    std::int32_t Offset = 0;  // percentage points added to what the curve asks for, -100 .. 100
    bool Follows = true;      // whether the monitor follows the curve at all
};

// The data the whole program shares: settings, location, tables and mode flags. The program keeps
// exactly one (AppState()); the units receive it by reference, so that a test can hand each of
// them a fresh one. The components themselves are owned by TDaylume and handed to whoever needs
// them. The widths matter: they bound the values and decide how values read from the settings file
// are cut.
struct TAppState {
    QString AppTitle;
    QString AppName;      // executable's base name; the translation domain
    QString IniFileName;  // full path of the settings file

    std::int32_t WindowLeft = 0;
    std::int32_t WindowTop = 0;
    std::int32_t WindowWidth = 0;
    std::int32_t WindowHeight = 0;
    bool StartMinimized = false;  // start hidden in the tray (only read, added by hand)

    std::int32_t CheckInterval = DefaultCheckInterval;  // minutes per curve slot, one of CheckIntervals
    std::int32_t CurveIndex = 0;    // current slot; -1 before the first, slot count + 1 after the last
    std::int32_t SunTimeIndex = 0;  // today's row in SunTimes; check it against SunTimes.size()

    bool PauseMode = false;
    bool GameMode = false;
    bool Started = false;  // the start sequence has completed

    TLongBool AutoProxy = true;
    QString ProxyServer = QStringLiteral("None");  // source text after "proxy=" in the location query

    std::uint8_t BrightnessMin = 0;  // percent; 15 once the settings are read
    std::uint8_t BrightnessMax = 0;  // percent; 85 once the settings are read
    std::uint8_t BrightnessNor = 0;  // percent; 25 once the settings are read
    std::uint8_t UsingLCDLevel = 0;  // trackbars snap to the panel's levels
    std::uint8_t BatteryOption = 0;  // 0: lower limit on battery, 1: half the mains brightness
    bool HonourManual = true;        // a brightness set outside the program shifts the day's curve
    std::int32_t FadeMSecs = 1000;   // how long a slot change fades; 0 jumps
    bool AmbientLight = true;        // the room's light, where a sensor tells it, moves the brightness

    // The user's difference to the day's curve: set when the brightness is changed outside the
    // program, back to 0 when the curve is replaced.
    std::int32_t ManualOffset = 0;
    // What the room's light adds to the curve now, within the limits (see TRoomLight); 0 without a
    // sensor.
    std::int32_t AmbientShift = 0;
    // The day (EncodeDate) the curve was made for; -1 before the first query. A curve of an earlier
    // day is made anew for today.
    std::int64_t CurveDay = -1;

    TGeoInfo Geo;                 // GeoLat, GeoLong and GeoLoc
    bool ManualLocation = false;  // the user chose the location: no query looks it up
    bool SystemLocation = true;   // ask the system's location service before the script looks it up

    std::vector<TSunTime> SunTimes;
    std::vector<TTime> CurveTimes;          // start time of each slot, parallel to CurveValues
    std::vector<std::uint8_t> CurveValues;  // brightness percentage of each slot

    // The external monitors' settings by monitor id; a monitor without an entry follows with no
    // offset.
    std::map<QString, TMonitorSetting> Monitors;
};

// The program's one instance.
TAppState& AppState();
