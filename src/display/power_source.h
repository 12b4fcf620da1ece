#pragma once

#include "display/change_notifier.h"

#include <cstdint>
#include <optional>

// Where the machine takes its power from, in the codes the display component reacts to.
inline constexpr std::uint8_t AC_LINE_OFFLINE = 0;    // on battery
inline constexpr std::uint8_t AC_LINE_ONLINE = 1;     // on mains power
inline constexpr std::uint8_t AC_LINE_UNKNOWN = 255;  // the status cannot be told

class PowerSource : public ChangeNotifier {
public:
    virtual ~PowerSource() = default;

    // The present status: AC_LINE_ONLINE, AC_LINE_OFFLINE or AC_LINE_UNKNOWN; no value when the
    // question itself fails. Called four times a second unless the source notifies its changes: it
    // must not allocate or block while nothing changes.
    virtual std::optional<std::uint8_t> ACLineStatus() = 0;
};

// A machine whose power source cannot be asked: every question fails, so the battery state
// stays as it is.
class TUnavailablePowerSource final : public PowerSource {
public:
    std::optional<std::uint8_t> ACLineStatus() override { return std::nullopt; }
    bool NotifiesChanges() const override { return true; }  // nothing ever changes
};
