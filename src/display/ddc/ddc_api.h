#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

// The VCP feature a monitor keeps its brightness in.
inline constexpr std::uint8_t VcpBrightness = 0x10;

// A continuous VCP feature as the monitor reports it, in the monitor's own raw units (0..65535).
struct TVcpValue {
    int Current = 0;
    int Max = 0;  // the most the monitor takes; 0 from a monitor that gives no range
};

// A monitor opened over DDC/CI; closed when destroyed. Each call talks to the monitor over i2c and
// takes from 50 ms to seconds, so it is made on the monitor's own thread, never on the
// user-interface thread. One handle is used by one thread at a time; handles of different monitors
// may be used at the same time. After a call failed the handle may be dead for good (the monitor
// went away or slept): the caller drops it and opens the monitor afresh.
class DdcHandle {
public:
    virtual ~DdcHandle() = default;

    // The feature's current and maximum value; nothing when the monitor did not answer, with why
    // (for the log) when why is not null.
    virtual std::optional<TVcpValue> Read(std::uint8_t feature, QString* why) = 0;
    // Sets the feature to value (raw, 0..65535); false when the monitor did not take it, with why.
    virtual bool Write(std::uint8_t feature, int value, QString* why) = 0;

    std::optional<TVcpValue> ReadBrightness(QString* why) { return Read(VcpBrightness, why); }
    bool WriteBrightness(int value, QString* why) { return Write(VcpBrightness, value, why); }
};

// Opens the monitors on the machine's i2c buses over DDC/CI. Called from the monitors' own threads,
// several at once.
class DdcApi {
public:
    virtual ~DdcApi() = default;

    // The monitor on /dev/i2c-<bus>; nothing when it cannot be opened, with why (for the log, e.g.
    // that the monitor does not speak DDC/CI, that /dev/i2c-<bus> is not open to this user, or that
    // the library is missing) when why is not null. May take seconds.
    virtual std::unique_ptr<DdcHandle> Open(int bus, QString* why) = 0;
};
