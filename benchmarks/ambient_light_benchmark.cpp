// What the room's light does to the brightness over a few typical and a few hostile series of
// sensor readings: TAmbientLight fed reading by reading as the sensor client would feed it, with
// the caller's single-shot timer played by calling Settle at each moment a step asks for (a reading
// that comes first replaces the moment). Time is the series' own, so a ten-minute series replays
// in microseconds; every figure is exact, so one run is enough.
//
// Each series runs twice where it matters: with a reading every 500 ms ("every 500 ms"), and as a
// sensor that reports only when its value changes ("on change", as the system's sensor service
// does), which after a step to a steady light says nothing more. For each run the program prints
// the changes of the shift (the first settling after the start counted among them), the most in any
// 60 s, the reversals (a change in the other direction from the one before, within 60 s of it; the
// first settling sets no direction), the
// Settle calls the caller's timer made, the shift at the end and, after a step, how long the shift
// took to reach the value the new light gives. At the end, what one Reading costs.
//
// No argument.

#include "curve/ambient_light.h"

#include <QLoggingCategory>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

// What the timed loops compute goes here, so that the compiler cannot leave it out.
volatile std::int64_t Sink = 0;

struct TReading {
    std::int64_t T = 0;
    double Lux = 0.0;
};

struct TChange {
    std::int64_t T = 0;
    int Shift = 0;
};

struct TRun {
    std::vector<TChange> Changes;
    int Settles = 0;
    int Final = 0;
};

// Feeds the readings in order; on change, a reading equal to the one before is not delivered.
// The caller's timer fires at the moment last asked for, if that comes before the next reading,
// and once more up to endMs after the last reading.
TRun Replay(const std::vector<TReading>& series, bool onChange, std::int64_t endMs) {
    TAmbientLight light;
    TRun run;
    std::optional<std::int64_t> due;
    auto note = [&](const TAmbientStep& step, std::int64_t t) {
        if (step.Changed) {
            run.Changes.push_back({t, light.Shift()});
        }
        due = step.NextMs;
    };
    auto fireUntil = [&](std::int64_t until) {
        while (due && *due <= until) {
            const std::int64_t t = *due;
            ++run.Settles;
            note(light.Settle(t), t);
        }
    };
    std::optional<double> last;
    for (const TReading& r : series) {
        if (onChange && last && *last == r.Lux) {
            continue;
        }
        last = r.Lux;
        fireUntil(r.T - 1);
        note(light.Reading(r.Lux, false, r.T), r.T);
    }
    fireUntil(endMs);
    run.Final = light.Shift();
    return run;
}

int MostInAMinute(const std::vector<TChange>& changes) {
    int most = 0;
    for (std::size_t i = 0; i < changes.size(); ++i) {
        int n = 0;
        for (std::size_t j = i; j < changes.size() && changes[j].T - changes[i].T < 60'000; ++j) {
            ++n;
        }
        most = std::max(most, n);
    }
    return most;
}

// The first change, from no shift to the room's, moves in no direction of the light and sets none.
int Reversals(const std::vector<TChange>& changes) {
    int reversals = 0;
    int before = changes.empty() ? 0 : changes.front().Shift;
    int direction = 0;
    std::int64_t at = 0;
    for (std::size_t i = 1; i < changes.size(); ++i) {
        const TChange& c = changes[i];
        const int d = c.Shift > before ? 1 : -1;
        if (direction != 0 && d != direction && c.T - at <= 60'000) {
            ++reversals;
        }
        direction = d;
        before = c.Shift;
        at = c.T;
    }
    return reversals;
}

std::string List(const std::vector<TChange>& changes) {
    std::string text;
    for (const TChange& c : changes) {
        char item[48];
        std::snprintf(item, sizeof item, "%s%.1fs:%+d", text.empty() ? "" : " ", c.T / 1000.0, c.Shift);
        text += item;
        if (text.size() > 70) {
            return text + " ...";
        }
    }
    return text.empty() ? "-" : text;
}

// The shift the light gives once it has settled there, from a fresh unit.
int SteadyShift(double lux) {
    TAmbientLight light;
    light.Reading(lux, false, 0);
    light.Settle(60'000);
    return light.Shift();
}

// How long after stepMs the shift reached target and stayed; nothing if it did not.
std::optional<std::int64_t> Follow(const TRun& run, std::int64_t stepMs, int target) {
    if (run.Final != target) {
        return std::nullopt;
    }
    std::int64_t reached = stepMs;
    for (const TChange& c : run.Changes) {
        if (c.T >= stepMs) {
            reached = c.T;
        }
    }
    return reached - stepMs;
}

std::vector<TReading> Series(std::int64_t endMs, std::int64_t everyMs, const std::function<double(std::int64_t)>& lux) {
    std::vector<TReading> series;
    for (std::int64_t t = 0; t < endMs; t += everyMs) {
        series.push_back({t, lux(t)});
    }
    return series;
}

void Print(const char* name, const char* mode, const TRun& run, std::optional<std::int64_t> stepMs = std::nullopt,
           int target = 0) {
    std::string follow = "";
    if (stepMs) {
        const auto f = Follow(run, *stepMs, target);
        char text[32];
        std::snprintf(text, sizeof text, f ? "%.2f s" : "not reached", f ? *f / 1000.0 : 0.0);
        follow = text;
    }
    std::printf("| %s | %s | %zu | %d | %d | %d | %+d | %s | %s |\n", name, mode, run.Changes.size(),
                MostInAMinute(run.Changes), Reversals(run.Changes), run.Settles, run.Final, follow.c_str(),
                List(run.Changes).c_str());
}

}  // namespace

int main() {
    // A sensor that reads nonsense would log a line a reading; none of the series does, but the
    // figures are the point here.
    QLoggingCategory::setFilterRules(QStringLiteral("daylume.ambient=false"));

    std::printf(
        "| series | readings | changes | most in 60 s | reversals | Settle calls | shift at end | to follow "
        "the step | changes (time:shift) |\n|---|---|---|---|---|---|---|---|---|\n");

    // (a) A jumpy sensor: 0.03 and 1000 lux by turns, twice a second, for a minute.
    const auto jumpy = Series(60'000, 500, [](std::int64_t t) { return (t / 500) % 2 == 0 ? 0.03 : 1000.0; });
    Print("jumpy 0.03/1000 lx, 60 s", "every 500 ms", Replay(jumpy, false, 60'000));

    // (a') The same two values at random, at uneven moments (400-600 ms apart), for ten minutes.
    std::mt19937 random(7);
    std::vector<TReading> coinFlips;
    for (std::int64_t t = 0; t < 600'000; t += std::uniform_int_distribution<int>(400, 600)(random)) {
        coinFlips.push_back({t, std::bernoulli_distribution(0.5)(random) ? 1000.0 : 0.03});
    }
    Print("random 0.03/1000 lx, 10 min", "400-600 ms", Replay(coinFlips, false, 600'000));

    // (b) 50 lux for 30 s, then 5000 lux; and the other way round.
    const auto up = Series(90'000, 500, [](std::int64_t t) { return t < 30'000 ? 50.0 : 5000.0; });
    Print("50 -> 5000 lx at 30 s", "every 500 ms", Replay(up, false, 90'000), 30'000, SteadyShift(5000.0));
    Print("50 -> 5000 lx at 30 s", "on change", Replay(up, true, 90'000), 30'000, SteadyShift(5000.0));
    const auto down = Series(90'000, 500, [](std::int64_t t) { return t < 30'000 ? 5000.0 : 50.0; });
    Print("5000 -> 50 lx at 30 s", "every 500 ms", Replay(down, false, 90'000), 30'000, SteadyShift(50.0));
    Print("5000 -> 50 lx at 30 s", "on change", Replay(down, true, 90'000), 30'000, SteadyShift(50.0));

    // (c) Steady 300 lux for ten minutes.
    const auto steady = Series(600'000, 500, [](std::int64_t) { return 300.0; });
    Print("steady 300 lx, 10 min", "every 500 ms", Replay(steady, false, 600'000));
    Print("steady 300 lx, 10 min", "on change", Replay(steady, true, 600'000));

    // (d) A room at 300 lux, each reading within 10 % of it (uniform), twice a second for ten
    // minutes; at 4:00 a cloud takes the light down to 100 lux over 20 s, holds a minute, and clears
    // over 20 s. Readings rounded to whole lux, as sensors give them, so that "on change" sees a
    // repeat now and then.
    std::mt19937 noise(11);
    auto indoor = [&](std::int64_t t) {
        const double s = t / 1000.0;
        double base = 300.0;
        if (s >= 240 && s < 260) {
            base = 300.0 - 200.0 * (s - 240) / 20;
        } else if (s >= 260 && s < 320) {
            base = 100.0;
        } else if (s >= 320 && s < 340) {
            base = 100.0 + 200.0 * (s - 320) / 20;
        }
        return std::round(base * std::uniform_real_distribution<double>(0.9, 1.1)(noise));
    };
    const auto room = Series(600'000, 500, indoor);
    Print("300 lx +-10 %, cloud at 4:00", "every 500 ms", Replay(room, false, 600'000));
    Print("300 lx +-10 %, cloud at 4:00", "on change", Replay(room, true, 600'000));

    // What one Reading costs: the noisy room replayed 200 times, and a sensor flooding a reading a
    // millisecond (jumpy, for a minute), which the unit folds to one a 50 ms.
    const auto flood = Series(60'000, 1, [](std::int64_t t) { return t % 2 == 0 ? 0.03 : 1000.0; });
    std::printf("\n| cost of one Reading | readings | rounds | ns a reading |\n|---|---|---|---|\n");
    for (const auto& [name, series, rounds] :
         {std::tuple{"300 lx +-10 %, every 500 ms", &room, 200}, std::tuple{"jumpy, every 1 ms", &flood, 5}}) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < rounds; ++i) {
            TAmbientLight light;
            for (const TReading& r : *series) {
                const TAmbientStep step = light.Reading(r.Lux, false, r.T);
                Sink = Sink + step.NextMs.value_or(0) + light.Shift();
            }
        }
        const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
        std::printf("| %s | %zu | %d | %.0f |\n", name, series->size(), rounds,
                    took.count() / (static_cast<double>(series->size()) * rounds));
    }
    return 0;
}
