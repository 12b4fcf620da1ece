#pragma once

#include "display/power_source.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

class TUeventListener;

// The power source as /sys/class/power_supply tells it: any supply that is not a battery and is
// online means mains power; otherwise a present system battery that is discharging means battery;
// a machine with no supply at all (a desktop, a virtual machine) counts as mains power; supplies
// that cannot be read give AC_LINE_UNKNOWN.
//
// The cases in between: when no supply is online and no system battery discharges, a present
// system battery that is charging, full or "not charging" (held at a charge limit) is not being
// drained, so something we cannot see powers the machine: mains. A battery that says "Unknown"
// (or anything else) gives AC_LINE_UNKNOWN, and so does a failed read that leaves the question
// open. Supplies of "Device" scope (a wireless mouse's battery, a graphics tablet's charger) say
// nothing about the machine and are left out; a machine whose supplies can all be read but hold
// no present system battery runs on mains.
//
// The supplies are looked up once and their attribute files kept open, so that a question is a
// few reads into a stack buffer. They are looked up again when a read fails (the supply went away)
// and when the folder's list of names has changed (a charger or a battery came or went); the list
// is compared at most once per rescanInterval.
//
// Under the real /sys the kernel announces every change of a supply (ListenForKernelEvents): the
// source then notifies its changes and is asked only when one comes, and a supply that comes or
// goes is looked up at once.
class TSysfsPowerSource final : public PowerSource {
public:
    // sysfsRoot stands for "/sys". rescanInterval: how often, at most, the folder's list of
    // supplies is compared with the one looked up last.
    explicit TSysfsPowerSource(QString sysfsRoot, std::chrono::milliseconds rescanInterval = std::chrono::seconds(2));
    ~TSysfsPowerSource() override;

    TSysfsPowerSource(const TSysfsPowerSource&) = delete;
    TSysfsPowerSource& operator=(const TSysfsPowerSource&) = delete;

    std::optional<std::uint8_t> ACLineStatus() override;

    // Follows the kernel's power-supply events from now on; false when they cannot be had.
    bool ListenForKernelEvents();
    bool NotifiesChanges() const override;

private:
    // One supply that counts, with its attribute files held open (-1: not there).
    struct TSupply {
        bool Battery = false;
        int OnlineFd = -1;   // not a battery: "online"
        int StatusFd = -1;   // system battery: "status"
        int PresentFd = -1;  // system battery: "present", which some drivers leave out
    };

    void Scan();
    void CloseAll();
    // Whether the names under class/power_supply differ from those of the last Scan().
    bool ListingChanged();
    // Reads all supplies into one of the AC_LINE_ codes; readFailed tells whether any read failed.
    std::uint8_t Evaluate(bool& readFailed) const;

    QByteArray FSupplyDir;  // <sysfs>/class/power_supply, in the file system's encoding
    std::chrono::milliseconds FRescanInterval;
    std::vector<TSupply> FSupplies;
    int FUnreadableSupplies = 0;  // supplies seen at the last Scan() whose kind or files could not be read
    int FDirFd = -1;
    std::uint64_t FListingHash = 0;
    int FListingCount = -1;
    std::chrono::steady_clock::time_point FLastScan;
    std::chrono::steady_clock::time_point FLastListingCheck;
    std::uint8_t FLastStatus = AC_LINE_ONLINE;
    bool FReported = false;
    std::unique_ptr<TUeventListener> FEvents;
};
