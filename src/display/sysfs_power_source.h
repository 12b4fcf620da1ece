#pragma once

#include "display/power_source.h"

#include <QString>

// The power source as /sys/class/power_supply tells it: any supply that is not a battery and is
// online means mains power; otherwise a present system battery that is discharging means battery;
// a machine with no supply at all (a desktop, a virtual machine) counts as mains power; supplies
// that cannot be read give AC_LINE_UNKNOWN.
class SysfsPowerSource final : public PowerSource {
public:
    // sysfsRoot stands for "/sys".
    explicit SysfsPowerSource(QString sysfsRoot);
    ~SysfsPowerSource() override;

    std::optional<std::uint8_t> ACLineStatus() override;
};
