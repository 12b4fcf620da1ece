#pragma once

#include "core/app_state.h"
#include "core/date_time.h"

#include <QString>

#include <cstdint>
#include <vector>

// Start times of count curve slots: the first one interval after sunrise (truncated to the whole
// minute), each further one an interval later. Slots that run past midnight are 1.0 or more; they
// are not wrapped. An interval of 0 puts every slot on the truncated sunrise.
std::vector<TTime> CurveSlotTimes(TTime sunrise, std::size_t count, std::int32_t intervalMinutes);

// Lays out state.CurveTimes for today's sunrise: one slot per entry of state.CurveValues,
// state.CheckInterval minutes apart. Sunset has no part in the layout: the curve's length is what
// the location script delivered.
void UpdateCurveBySunTime(TAppState& state, TTime time_s);

// The brightness of one curve value delivered by the location script, given as its text form:
// the integer it reads as (see StrToInt), 25 when it does not read, and only its low 8 bits kept
// (300 gives 44, -1 gives 255).
std::uint8_t CurveValueFromText(const QString& text);
