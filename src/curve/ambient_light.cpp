#include "curve/ambient_light.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cmath>
#include <limits>

Q_LOGGING_CATEGORY(lcAmbient, "daylume.ambient")

namespace {

// Below a hundredth of a lux a sensor sees nothing; above a million lux it is broken. Within these
// every level is a plain number, and the shift's arithmetic cannot overflow.
constexpr double MinLux = 0.01;
constexpr double MaxValue = 1e6;
// No time of the tuning is longer than an hour, so adding one to a clock reading cannot overflow.
constexpr std::int64_t MaxTimeMs = 3'600'000;
// The mean needs no finer grain than a fortieth of its window: readings that come faster are folded
// together, each into the one before, keeping what they add up to. A sensor that floods readings
// then costs no more than one that sends forty a window.
constexpr double GrainsPerWindow = 40.0;
// Once the integral has grown this far, it is counted again from the oldest sample, so that the
// difference of two nearby values keeps its precision over weeks of readings.
constexpr double RebaseAt = 1e9;
// The hold of a change is measured in fractions of a millisecond from where the mean crossed the
// band; a call at the moment asked for must not miss it by a rounding error.
constexpr double Slack = 1e-3;
constexpr double Never = std::numeric_limits<double>::infinity();

std::optional<double> LevelOf(double value, bool vendorUnits) {
    if (!std::isfinite(value) || value < 0.0) {
        return std::nullopt;
    }
    // A vendor scale starts at 0, which has no logarithm; one more keeps its low end in proportion.
    return vendorUnits ? std::log10(1.0 + std::min(value, MaxValue)) : std::log10(std::clamp(value, MinLux, MaxValue));
}

}  // namespace

TAmbientLight::TAmbientLight(const TAmbientTuning& tuning) : FTuning(tuning) {
    // A settings file may carry anything; what does not make sense falls back to no effect or to
    // the smallest step, never to a division by zero or a loop.
    auto& t = FTuning;
    t.GainPerDecade = std::isfinite(t.GainPerDecade) ? std::clamp(t.GainPerDecade, -100.0, 100.0) : 0.0;
    t.MaxShift = std::clamp(t.MaxShift, 0, 100);
    t.BandDecades = std::isfinite(t.BandDecades) ? std::clamp(t.BandDecades, 0.0, 10.0) : 0.0;
    t.NoiseBand = std::isfinite(t.NoiseBand) ? std::clamp(t.NoiseBand, 0.0, 10.0) : 0.0;
    t.WindowMs = std::clamp<std::int64_t>(t.WindowMs, 1, MaxTimeMs);
    t.LongestWindowMs = std::clamp<std::int64_t>(t.LongestWindowMs, t.WindowMs, MaxTimeMs);
    t.BrightenMs = std::clamp<std::int64_t>(t.BrightenMs, 1, MaxTimeMs);
    t.DarkenMs = std::clamp<std::int64_t>(t.DarkenMs, 1, MaxTimeMs);
    t.MinGapMs = std::clamp<std::int64_t>(t.MinGapMs, 0, MaxTimeMs);
    t.FirstSettleMs = std::clamp<std::int64_t>(t.FirstSettleMs, 0, MaxTimeMs);
    if (!std::isfinite(t.ReferenceLux) || t.ReferenceLux <= 0.0) {
        t.ReferenceLux = TAmbientTuning{}.ReferenceLux;
    }
    FWindow = static_cast<double>(t.WindowMs);
    UpdateBand();
}

TAmbientStep TAmbientLight::Reading(double value, bool vendorUnits, std::int64_t nowMs) {
    const std::optional<double> level = LevelOf(value, vendorUnits);
    if (!level) {
        // A sensor that reads nonsense may do so twice a second: a line a minute says enough.
        ++FDropped;
        const std::int64_t now = Now(nowMs);
        if (!FDropLoggedMs || now - *FDropLoggedMs >= 60'000) {
            qCWarning(lcAmbient, "the light sensor read %g; readings like it are left out (%d in all)", value,
                      FDropped);
            FDropLoggedMs = now;
        }
        return Settle(nowMs);
    }
    const int before = FShift;
    const std::int64_t now = Now(nowMs);
    if (vendorUnits != FVendor) {
        if (!FSamples.empty()) {
            qCInfo(lcAmbient, "the light sensor now reads in %s: its light is taken anew",
                   vendorUnits ? "its own units" : "lux");
            Reset();
        }
        FVendor = vendorUnits;
        FJumpCount = 0;
        FScatter = 0.0;
        UpdateBand();
    }
    if (FAnchor && FAnchorVendor != vendorUnits) {
        FAnchor.reset();
    }
    Advance(now);
    if (!FSamples.empty()) {
        Jump(*level, now);
        // The band changes where a reading begins (and where a jump grows old); the mean may be
        // within it now.
        if (FSettled && std::abs(Mean(static_cast<double>(now)) - FLevel) <= FBand) {
            FLastInBand = static_cast<double>(now);
        }
    }
    Append(*level, now);
    Decide(now);
    return {FShift != before, NextDue(now)};
}

TAmbientStep TAmbientLight::Settle(std::int64_t nowMs) {
    const int before = FShift;
    const std::int64_t now = Now(nowMs);
    Advance(now);
    UpdateScatter(now);
    if (FSettled && std::abs(Mean(static_cast<double>(now)) - FLevel) <= FBand) {
        FLastInBand = static_cast<double>(now);
    }
    Decide(now);
    return {FShift != before, NextDue(now)};
}

TAmbientStep TAmbientLight::Anchor(std::int64_t nowMs) {
    const int before = FShift;
    const std::int64_t now = Now(nowMs);
    Advance(now);
    if (FSamples.empty()) {
        return {};
    }
    FAnchor = TakeLight(now);
    FAnchorVendor = FVendor;
    FShift = 0;
    // The user has just chosen: the light does not overrule them at once.
    FChangedMs = now;
    return {before != 0, NextDue(now)};
}

bool TAmbientLight::Reset() {
    const bool changed = FShift != 0;
    FSamples.clear();
    FSettled = false;
    FShift = 0;
    FChangedMs.reset();
    FWindow = static_cast<double>(FTuning.WindowMs);
    UpdateBand();
    return changed;
}

std::int64_t TAmbientLight::Now(std::int64_t nowMs) const {
    return FLastMs ? std::max(nowMs, *FLastMs) : nowMs;
}

double TAmbientLight::Integral(double t) const {
    auto it = std::upper_bound(FSamples.begin(), FSamples.end(), t,
                               [](double time, const TSample& s) { return time < static_cast<double>(s.T); });
    const TSample& s = it == FSamples.begin() ? FSamples.front() : *(it - 1);
    return s.Sum + s.Level * (t - static_cast<double>(s.T));
}

double TAmbientLight::Mean(double t) const {
    return (Integral(t) - Integral(t - FWindow)) / FWindow;
}

double TAmbientLight::NextBreak(double t) const {
    // The mean bends where a reading begins and where one leaves the window. All of these are whole
    // milliseconds, and so is t, so each is found exactly and the next one lies after t.
    auto later = [&](double from) {
        return std::upper_bound(FSamples.begin(), FSamples.end(), from,
                                [](double time, const TSample& s) { return time < static_cast<double>(s.T); });
    };
    double next = Never;
    if (auto it = later(t); it != FSamples.end()) {
        next = static_cast<double>(it->T);
    }
    if (auto it = later(t - FWindow); it != FSamples.end()) {
        next = std::min(next, static_cast<double>(it->T) + FWindow);
    }
    // Never t itself, whatever rounding did to it: the walks along the mean always move on.
    return std::max(next, std::floor(t) + 1.0);
}

std::optional<double> TAmbientLight::DueWithin(double from, double to, int side, double lastInBand, bool open) const {
    double t = std::max(lastInBand + Hold(side), from);
    if (FChangedMs) {
        t = std::max(t, static_cast<double>(*FChangedMs + FTuning.MinGapMs));
    }
    if (open ? t < to : t <= to) {
        return t;
    }
    return std::nullopt;
}

std::optional<double> TAmbientLight::Piece(double p, double q, double& lastInBand) const {
    const double mp = Mean(p);
    const double mq = Mean(q);
    const double lo = FLevel - FBand;
    const double hi = FLevel + FBand;
    auto sideOf = [&](double m) { return m > hi ? 1 : (m < lo ? -1 : 0); };
    // Only called between two sides, so mq differs from mp.
    auto crossing = [&](double edge) { return p + (edge - mp) / (mq - mp) * (q - p); };
    const int sp = sideOf(mp);
    const int sq = sideOf(mq);
    if (sp != 0) {
        if (sq == sp) {
            return DueWithin(p, q, sp, lastInBand, false);
        }
        if (auto t = DueWithin(p, crossing(sp > 0 ? hi : lo), sp, lastInBand, true)) {
            return t;
        }
    }
    if (sq == 0) {
        lastInBand = q;
        return std::nullopt;
    }
    lastInBand = crossing(sq > 0 ? hi : lo);
    return DueWithin(lastInBand, q, sq, lastInBand, false);
}

void TAmbientLight::Advance(std::int64_t nowMs) {
    const auto now = static_cast<double>(nowMs);
    if (FSettled && !FSamples.empty() && FLastMs) {
        for (double p = static_cast<double>(*FLastMs); p < now;) {
            const double q = std::min(NextBreak(p), now);
            Piece(p, q, FLastInBand);
            p = q;
        }
    }
    FLastMs = nowMs;
    DropOldSamples();
}

void TAmbientLight::Jump(double level, std::int64_t nowMs) {
    FJumps[FJumpCount % FJumps.size()] = {nowMs, std::abs(level - FSamples.back().Level)};
    ++FJumpCount;
    UpdateScatter(nowMs);
}

void TAmbientLight::UpdateScatter(std::int64_t nowMs) {
    // Only the jumps of the last while count: a sensor that reports only on change may send a
    // handful of readings an hour, and the steps of an evening's lights are no scatter. So they age
    // also while no reading comes: a sensor that jumped about and then fell still (and, reporting
    // only on change, says nothing more) is believed again once its jumps are old.
    std::array<double, 16> sizes{};
    std::size_t n = 0;
    for (std::size_t i = 0; i < std::min(FJumpCount, FJumps.size()); ++i) {
        if (nowMs - FJumps[i].T <= FTuning.LongestWindowMs) {
            sizes[n++] = FJumps[i].Size;
        }
    }
    std::sort(sizes.begin(), sizes.begin() + static_cast<std::ptrdiff_t>(n));
    // The two largest are left out: a step of the light is one jump, a passing shadow two. Until
    // two more are left, nothing tells a jumpy sensor from a changing room.
    const std::size_t kept = n >= 4 ? n - 2 : 0;
    double squares = 0.0;
    for (std::size_t i = 0; i < kept; ++i) {
        squares += sizes[i] * sizes[i];
    }
    // Two independent readings of scatter s lie s * sqrt(2) apart (root mean square).
    FScatter = kept > 0 ? std::sqrt(squares / static_cast<double>(kept) / 2.0) : 0.0;
    UpdateBand();
}

std::optional<std::int64_t> TAmbientLight::NextAgeing(std::int64_t nowMs) const {
    // While a scatter is counted, the band narrows when the oldest jump counted grows too old.
    if (FScatter == 0.0) {
        return std::nullopt;
    }
    std::optional<std::int64_t> next;
    for (std::size_t i = 0; i < std::min(FJumpCount, FJumps.size()); ++i) {
        const std::int64_t old = FJumps[i].T + FTuning.LongestWindowMs + 1;
        if (old > nowMs && (!next || old < *next)) {
            next = old;
        }
    }
    return next;
}

void TAmbientLight::UpdateBand() {
    // A mean over n windows scatters as a mean over one, divided by the square root of n.
    const double spans = FWindow / static_cast<double>(FTuning.WindowMs);
    FBand = std::max(FTuning.BandDecades, FTuning.NoiseBand * FScatter / std::sqrt(spans));
}

void TAmbientLight::Append(double level, std::int64_t nowMs) {
    if (FSamples.empty()) {
        FFirstMs = nowMs;
        FSamples.push_back({nowMs, level, 0.0});
        return;
    }
    if (FSamples.back().T == nowMs) {
        // The reading it replaces held for no time at all.
        FSamples.back().Level = level;
        return;
    }
    const auto now = static_cast<double>(nowMs);
    const std::size_t n = FSamples.size();
    if (n >= 2 && now - static_cast<double>(FSamples[n - 2].T) < FWindow / GrainsPerWindow) {
        TSample& before = FSamples[n - 2];
        const TSample& last = FSamples.back();
        const double sum = last.Sum + last.Level * (now - static_cast<double>(last.T));
        before.Level = (sum - before.Sum) / (now - static_cast<double>(before.T));
        FSamples.pop_back();
    }
    FSamples.push_back({nowMs, level, Integral(now)});
}

void TAmbientLight::DropOldSamples() {
    // The window may grow to the longest at the next change; nothing asks for the level before.
    const std::int64_t horizon = *FLastMs - FTuning.LongestWindowMs;
    while (FSamples.size() >= 2 && FSamples[1].T <= horizon) {
        FSamples.pop_front();
    }
    if (!FSamples.empty() && std::abs(FSamples.front().Sum) > RebaseAt) {
        const double origin = FSamples.front().Sum;
        for (TSample& s : FSamples) {
            s.Sum -= origin;
        }
    }
}

void TAmbientLight::Decide(std::int64_t nowMs) {
    if (FSamples.empty()) {
        return;
    }
    if (!FSettled) {
        if (nowMs - FFirstMs >= FTuning.FirstSettleMs) {
            TakeLight(nowMs);
        }
        return;
    }
    const auto now = static_cast<double>(nowMs);
    const double m = Mean(now);
    const int side = m > FLevel + FBand ? 1 : (m < FLevel - FBand ? -1 : 0);
    if (side == 0) {
        return;
    }
    if (now - FLastInBand + Slack < Hold(side) || (FChangedMs && nowMs - *FChangedMs < FTuning.MinGapMs)) {
        return;
    }
    TakeLight(nowMs);
}

double TAmbientLight::TakeLight(std::int64_t nowMs) {
    // The readings of a scattering sensor are averaged over longer, as many windows as it takes for
    // their mean to scatter no more than the band is wide; never over more than there has been since
    // the reset (the first reading would count for the time before it).
    const auto base = static_cast<double>(FTuning.WindowMs);
    const double ratio = FTuning.BandDecades > 0.0 ? FScatter / FTuning.BandDecades : 0.0;
    const double since = static_cast<double>(nowMs - FFirstMs);
    // Whole milliseconds, as the readings' times are: where the mean bends is then exact.
    FWindow = std::round(
        std::max(base, std::min({base * ratio * ratio, static_cast<double>(FTuning.LongestWindowMs), since})));
    UpdateBand();
    const double level = Mean(static_cast<double>(nowMs));
    if (FVendor && !FAnchor) {
        // A vendor scale means nothing on its own: the first light it settles on is the reference.
        FAnchor = level;
        FAnchorVendor = true;
    }
    const double max = FTuning.MaxShift;
    const int shift =
        static_cast<int>(std::lround(std::clamp(FTuning.GainPerDecade * (level - Reference()), -max, max)));
    FSettled = true;
    FLevel = level;
    FLastInBand = static_cast<double>(nowMs);
    if (shift != FShift) {
        FShift = shift;
        FChangedMs = nowMs;
    }
    return level;
}

double TAmbientLight::Hold(int side) const {
    // A longer window moves slowly: a mean of a minute that has stayed out for two seconds says
    // little. The holds grow with it.
    const auto hold = static_cast<double>(side > 0 ? FTuning.BrightenMs : FTuning.DarkenMs);
    return hold * FWindow / static_cast<double>(FTuning.WindowMs);
}

double TAmbientLight::Reference() const {
    return FAnchor && FAnchorVendor == FVendor ? *FAnchor : std::log10(FTuning.ReferenceLux);
}

std::optional<std::int64_t> TAmbientLight::NextDue(std::int64_t nowMs) const {
    const std::optional<std::int64_t> due = NextChange(nowMs);
    const std::optional<std::int64_t> ageing = FSettled ? NextAgeing(nowMs) : std::nullopt;
    if (due && ageing) {
        return std::min(*due, *ageing);
    }
    return due ? due : ageing;
}

std::optional<std::int64_t> TAmbientLight::NextChange(std::int64_t nowMs) const {
    if (FSamples.empty()) {
        return std::nullopt;
    }
    const std::int64_t soonest = nowMs + 1;
    auto at = [&](double t) { return std::max(soonest, static_cast<std::int64_t>(std::ceil(t))); };
    if (!FSettled) {
        return at(static_cast<double>(FFirstMs + FTuning.FirstSettleMs));
    }
    // As if no reading came: the mean runs on towards the last reading's level, which it reaches
    // one window after that reading, and stays there.
    double lastInBand = FLastInBand;
    const double end = static_cast<double>(FSamples.back().T) + FWindow;
    double p = static_cast<double>(nowMs);
    for (; p < end;) {
        const double q = std::min(NextBreak(p), end);
        if (auto t = Piece(p, q, lastInBand)) {
            return at(*t);
        }
        p = q;
    }
    const double m = Mean(p);
    const int side = m > FLevel + FBand ? 1 : (m < FLevel - FBand ? -1 : 0);
    if (side == 0) {
        return std::nullopt;
    }
    return at(*DueWithin(p, Never, side, lastInBand, false));
}
