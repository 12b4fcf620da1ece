#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

// An external monitor's brightness over its link: the ddcci driver's backlight folder, or DDC/CI.
// Every call may take from 50 ms to a second (the monitor answers over i2c, and many stay silent
// for seconds after waking), so TMonitor makes them on a thread of its own, never on the
// user-interface thread: an implementation touches no Qt object of another thread.
class MonitorLink {
public:
    virtual ~MonitorLink() = default;

    // The same across runs: the EDID's maker, model and serial where they are known, else the
    // link's own name ("ddcci7"). It names the monitor's settings, so it holds only letters,
    // digits, '-', '_' and '.'.
    virtual QString Id() const = 0;
    // What the user reads: the monitor's own name where it tells one, else the id.
    virtual QString Name() const = 0;
    // The i2c bus the monitor answers on (7 for /dev/i2c-7); -1 when it is not known. A monitor is
    // driven through one link only.
    virtual int I2cBus() const = 0;
    // The backlight folder the ddcci driver shows the monitor as (ddcci7); empty for another link.
    virtual QString Device() const { return {}; }
    // The brightness in percent of the monitor's range (0..100); nothing when it does not answer.
    virtual std::optional<int> Read() = 0;
    // Sets it (percent, 0..100); false when the monitor did not take it.
    virtual bool Write(int percent) = 0;
};

// A monitor on a connector that this program cannot reach: the i2c bus it answers on is closed to
// the user.
struct TClosedMonitor {
    QString Name;  // the monitor's own name, else its connector's
    QString Why;   // what is closed and what to do, for the user to read

    bool operator==(const TClosedMonitor&) const = default;
};

// The monitors there are now: the links to the ones that can be driven, and the ones that cannot.
struct TFoundMonitors {
    TFoundMonitors(std::vector<std::unique_ptr<MonitorLink>> links = {}, std::vector<TClosedMonitor> closed = {})
        : Links(std::move(links)), Closed(std::move(closed)) {}

    std::vector<std::unique_ptr<MonitorLink>> Links;
    std::vector<TClosedMonitor> Closed;
};
