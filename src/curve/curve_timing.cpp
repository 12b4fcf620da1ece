/*
 * Spaces the curve's slots from sunrise in whole minutes and reads single curve values from text.
 */
#include "curve_timing.h"

#include "core/str_to_int.h"

// Sunrise at 06:10:30 with three slots 60 minutes apart gives 07:10, 08:10 and 09:10, since t
// advances before it is stored.
std::vector<TTime> CurveSlotTimes(TTime sunrise, std::size_t count, std::int32_t intervalMinutes) {
    std::vector<TTime> times(count);
    const std::int64_t step = static_cast<std::int64_t>(intervalMinutes) * MSecsPerMinute;
    TTime t = TruncateToMinute(sunrise);
    for (TTime& slot : times) {
        // Stepping in whole milliseconds keeps every slot on a whole minute, however many steps.
        t = IncMilliSecond(t, step);
        slot = t;
    }
    return times;
}

void UpdateCurveBySunTime(TAppState& state, TTime time_s) {
    state.CurveTimes = CurveSlotTimes(time_s, state.CurveValues.size(), state.CheckInterval);
}

std::uint8_t CurveValueFromText(const QString& text) {
    return static_cast<std::uint8_t>(StrToIntDef(text, 25) & 0xFF);
}
