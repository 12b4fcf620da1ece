#include "curve/adjustment_cycle.h"

#include "curve/curve_timing.h"

#include <QLoggingCategory>

#include <cstdlib>

Q_LOGGING_CATEGORY(lcCycle, "daylume.cycle")

TAdjustmentCycle::TAdjustmentCycle(TAppState& state, CycleDisplay& display, CycleWindow& window, const Clock& clock)
    : FState(state), FDisplay(display), FWindow(window), FClock(clock) {}

bool TAdjustmentCycle::CheckState(bool first) {
    if (FDisplay.InScreenSaver() || FState.PauseMode || FState.GameMode) {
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

        int todayRow = -1;
        for (std::size_t i = 0; i < FState.SunTimes.size(); ++i) {
            if (DayNumber(FState.SunTimes[i].Date) == nowDay) {
                todayRow = static_cast<int>(i);
                break;
            }
        }

        if (todayRow >= 0) {
            FState.SunTimeIndex = todayRow;
            const TSunTime today = FState.SunTimes[static_cast<std::size_t>(todayRow)];
            UpdateCurveBySunTime(FState, today.Rise);
            const int n = static_cast<int>(FState.CurveValues.size());

            const int slot = MatchingSlot(first, nowTimeOfDay);
            if (slot >= 0) {
                const std::uint8_t value = FState.CurveValues[static_cast<std::size_t>(slot)];
                qCInfo(lcCycle, "slot %d of %d: %d%%", slot, n, value);
                FDisplay.SetACBrightness(value);
                FWindow.SetBrightCurPosition(value);
                FState.CurveIndex = slot;
            }

            if (n == 0) {
                // A day without curve slots has no span: hold the lower limit and leave the
                // position on the curve as it is.
                HoldMinimum();
            } else {
                const std::int64_t dateMs = DateTimeToMSecs(static_cast<double>(DayNumber(today.Date)));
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
            FWindow.QueryInfo(QString());
        }
    }
    BatteryStep();
    return result;
}

int TAdjustmentCycle::MatchingSlot(bool first, std::int64_t nowTimeOfDay) const {
    const std::size_t n = FState.CurveTimes.size();
    for (std::size_t j = 0; j < n; ++j) {
        if (first) {
            // At start the nearest slot within one interval either way is applied, the lowest
            // index winning.
            const std::int64_t slotMs = DateTimeToMSecs(FState.CurveTimes[j]);
            if (std::llabs(nowTimeOfDay - slotMs) / MSecsPerMinute <= FState.CheckInterval) {
                return static_cast<int>(j);
            }
        } else if (TimeOfDayMSecs(FState.CurveTimes[j]) == nowTimeOfDay) {
            // Same time of day: a slot past midnight matches the minute it names today, and the
            // span check then holds the minimum.
            return static_cast<int>(j);
        }
    }
    return -1;
}

void TAdjustmentCycle::HoldMinimum() {
    const std::uint8_t minimum = FDisplay.BrightnessMin();
    FDisplay.SetACBrightness(minimum);
    FWindow.SetBrightCurPosition(minimum);
}

void TAdjustmentCycle::BatteryStep() {
    if (!FDisplay.InBattery()) {
        return;
    }
    switch (FState.BatteryOption) {
        case 0:
            FDisplay.SetDCBrightness(FState.BrightnessMin);
            break;
        case 1:
            FDisplay.SetDCBrightness(static_cast<std::uint8_t>(FDisplay.ACBrightness() / 2));
            break;
        default:
            break;
    }
}
