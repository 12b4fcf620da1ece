#include "curve/adjustment_cycle.h"

#include "curve/curve_timing.h"
#include "curve/manual_offset.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cstdlib>

Q_LOGGING_CATEGORY(lcCycle, "daylume.cycle")

TAdjustmentCycle::TAdjustmentCycle(TAppState& state, PanelPort& panel, CycleWindow& window, const Clock& clock)
    : FState(state), FPanel(panel), FWindow(window), FClock(clock) {}

bool TAdjustmentCycle::CheckState(TRun run) {
    if (FPanel.InScreenSaver() || FState.PauseMode || FState.GameMode) {
        return false;
    }
    bool result = false;
    if (!FState.SunTimes.empty()) {
        // Now to the minute, in milliseconds since the epoch of the date-time values.
        const QDateTime clockNow = FClock.Now();
        const QTime wall = clockNow.time();
        const std::int64_t nowDay = static_cast<std::int64_t>(EncodeDate(clockNow.date()));
        const std::int64_t nowTimeOfDay = (wall.hour() * 60 + wall.minute()) * MSecsPerMinute;
        const std::int64_t nowMs = nowDay * MSecsPerDay + nowTimeOfDay;

        int todayRow = TodayRow(nowDay);
        if (todayRow >= 0 && FState.CurveDay >= 0 && FState.CurveDay != nowDay) {
            // The table still has today, but the curve was made for another day's sun.
            qCInfo(lcCycle, "a new day: asking the location script for today's curve");
            FWindow.RefreshCurve();
            FState.CurveDay = nowDay;  // once a day, whatever the script answered
            todayRow = TodayRow(nowDay);
        }

        if (todayRow >= 0) {
            FState.SunTimeIndex = todayRow;
            const TSunTime today = FState.SunTimes[static_cast<std::size_t>(todayRow)];
            LayOutSlots(today.Rise);
            const int n = static_cast<int>(FState.CurveValues.size());
            const std::int64_t dateMs = DateTimeToMSecs(static_cast<double>(DayNumber(today.Date)));

            const int slot = MatchingSlot(run, dateMs, nowMs);
            if (slot >= 0) {
                const std::uint8_t curve = FState.CurveValues[static_cast<std::size_t>(slot)];
                const std::uint8_t value = Shifted(curve);
                qCInfo(lcCycle, "slot %d of %d: %d%%", slot, n, value);
                FPanel.FadeACBrightness(value);
                if (FFollowers != nullptr) {
                    FFollowers->Follow(curve);
                }
                FWindow.SetBrightCurPosition(value);
                FState.CurveIndex = slot;
            }

            if (n == 0) {
                // A day without curve slots has no span: hold the lower limit and leave the
                // position on the curve as it is.
                HoldMinimum();
            } else {
                const std::int64_t firstMs = dateMs + DateTimeToMSecs(FState.CurveTimes.front());
                const std::int64_t lastMs = dateMs + DateTimeToMSecs(FState.CurveTimes.back());
                if (nowMs < firstMs || nowMs > lastMs) {
                    HoldMinimum();
                    if (nowMs < firstMs && nowMs > dateMs) {
                        FState.CurveIndex = -1;
                    }
                    if (nowMs > lastMs) {
                        FState.CurveIndex = n + 1;
                    }
                }
            }
            FWindow.DisplayInfo();
            result = true;
        } else {
            // The table has run out of dates: drop it and ask the location script again. The new
            // rows are used from the next run on.
            qCInfo(lcCycle, "no sun times for today; asking the location script again");
            FState.SunTimes.clear();
            FWindow.QueryInfo();
        }
    }
    BatteryStep();
    return result;
}

void TAdjustmentCycle::LayOutSlots(TTime rise) {
    const std::vector<TTime>& times = FState.CurveTimes;
    const std::size_t n = FState.CurveValues.size();
    // The times themselves are checked too (their count and ends), in case anything else replaced them.
    if (FLayout.Valid && FLayout.Rise == rise && FLayout.Count == n && FLayout.Interval == FState.CheckInterval &&
        times.size() == n && (n == 0 || (times.front() == FLayout.First && times.back() == FLayout.Last))) {
        return;
    }
    UpdateCurveBySunTime(FState, rise);
    FLayout.Valid = true;
    FLayout.Rise = rise;
    FLayout.Count = n;
    FLayout.Interval = FState.CheckInterval;
    FLayout.First = times.empty() ? 0.0 : times.front();
    FLayout.Last = times.empty() ? 0.0 : times.back();
    FLayout.Starts.clear();
    FLayout.Starts.reserve(n);
    for (std::size_t j = 0; j < n; ++j) {
        FLayout.Starts.emplace_back(TimeOfDayMSecs(times[j]), static_cast<int>(j));
    }
    std::sort(FLayout.Starts.begin(), FLayout.Starts.end());
}

int TAdjustmentCycle::TodayRow(std::int64_t day) const {
    for (std::size_t i = 0; i < FState.SunTimes.size(); ++i) {
        if (DayNumber(FState.SunTimes[i].Date) == day) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int TAdjustmentCycle::MatchingSlot(TRun run, std::int64_t dateMs, std::int64_t nowMs) const {
    const std::size_t n = FState.CurveTimes.size();
    const std::int64_t nowTimeOfDay = nowMs % MSecsPerDay;
    if (run == TRun::Tick) {
        // Same time of day: a slot past midnight matches the minute it names today, and the span
        // check then holds the minimum. Where several slots share it, the lowest index comes first.
        const auto found = std::lower_bound(FLayout.Starts.begin(), FLayout.Starts.end(), std::pair{nowTimeOfDay, 0});
        return found != FLayout.Starts.end() && found->first == nowTimeOfDay ? found->second : -1;
    }
    int running = -1;
    for (std::size_t j = 0; j < n; ++j) {
        switch (run) {
            case TRun::Start: {
                // At start the nearest slot within one interval either way is applied, the lowest
                // index winning.
                const std::int64_t slotMs = DateTimeToMSecs(FState.CurveTimes[j]);
                if (std::llabs(nowTimeOfDay - slotMs) / MSecsPerMinute <= FState.CheckInterval) {
                    return static_cast<int>(j);
                }
                break;
            }
            case TRun::Tick:  // looked up above
                break;
            case TRun::CatchUp:
                // The last slot that has begun; outside the span the span check holds the minimum.
                if (dateMs + DateTimeToMSecs(FState.CurveTimes[j]) <= nowMs) {
                    running = static_cast<int>(j);
                }
                break;
        }
    }
    return running;
}

std::uint8_t TAdjustmentCycle::Shifted(int value) const {
    // The room's light moves the curve within the limits; the user's difference comes on top.
    const int lit = FState.AmbientShift == 0
                        ? value
                        : std::clamp(value + FState.AmbientShift, int{FState.BrightnessMin},
                                     std::max(int{FState.BrightnessMin}, int{FState.BrightnessMax}));
    return TManualOffset(FState).Apply(lit);
}

void TAdjustmentCycle::HoldMinimum() {
    const std::uint8_t minimum = Shifted(FState.BrightnessMin);
    FPanel.FadeACBrightness(minimum);
    FWindow.SetBrightCurPosition(minimum);
    if (FFollowers != nullptr) {
        FFollowers->Follow(FState.BrightnessMin);
    }
}

void TAdjustmentCycle::BatteryStep() {
    if (!FPanel.InBattery()) {
        return;
    }
    switch (FState.BatteryOption) {
        case 0:
            FPanel.SetDCBrightness(Shifted(FState.BrightnessMin));
            break;
        case 1: {
            // Half the curve's mains value, then the user's difference and the room's light: the
            // mains value read back already carries them once.
            const int ac = FPanel.ACBrightness();
            const int offset = TManualOffset(FState).Offset() + FState.AmbientShift;
            const int curve = offset == 0 ? ac : std::clamp(ac - offset, 0, 100);
            FPanel.SetDCBrightness(Shifted(curve / 2));
            break;
        }
        default:
            break;
    }
}
