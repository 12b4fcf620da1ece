/*
 * Builds the text lines that tell a user of the simulated panel what is going on at the start and
 * at the end. StartSummary puts them in a fixed order: the panel, the brightness with the next
 * change, the window's place, and how to end the run. NextChange searches the curve for the time
 * in the second line. Nothing here alters the state; the lines are returned to the caller.
 */
#include "app/start_summary.h"

#include "core/date_time.h"
#include "core/translation.h"

#include <cstdint>
#include <optional>

namespace {

// The start of the first slot after now (a time of day), and whether it is tomorrow's; nothing
// without a curve.
std::optional<std::pair<QTime, bool>> NextChange(const TAppState& state, const QDateTime& now) {
    if (state.CurveTimes.empty()) {
        return std::nullopt;
    }
    // Slots and now are compared as milliseconds since midnight. The first match is returned, so
    // the times have to be in ascending order.
    const std::int64_t nowMs = now.time().msecsSinceStartOfDay();
    for (std::size_t i = 0; i < state.CurveTimes.size(); ++i) {
        const std::int64_t slotMs = DateTimeToMSecs(state.CurveTimes[i]);
        // A slot that repeats the value before it is no change: with 40, 40 and 55 at 06:00, 07:00
        // and 08:00, the answer at 06:30 is 08:00. The first slot has nothing before it and counts
        // as a change, and so does one without a value, which also keeps the index within
        // CurveValues.
        const bool changes =
            i == 0 || i >= state.CurveValues.size() || state.CurveValues[i] != state.CurveValues[i - 1];
        // A slot starting exactly now has already begun and is passed over, and one at or beyond
        // the end of the day is not announced for today.
        if (slotMs > nowMs && slotMs < MSecsPerDay && changes) {
            return std::pair{ToQTime(state.CurveTimes[i]), false};
        }
    }
    // Past the last slot: the curve begins again with tomorrow's first (which the sun moves a
    // little).
    return std::pair{ToQTime(state.CurveTimes.front()), true};
}

QString Clock(const QTime& time) {
    return time.toString(QStringLiteral("HH:mm"));
}

}  // namespace

QStringList StartSummary(const TAppState& state, const TSimulatedPanel& panel, const QDateTime& now,
                         TWindowPlace place) {
    QStringList lines;
    lines << (panel.StandIn ? Translate("Daylume drives a simulated panel, as this machine has no backlight device; "
                                        "its brightness is kept in %1.")
                            : Translate("Daylume drives a simulated panel, as asked; its brightness is kept in %1."))
                 .arg(panel.StateFile);
    // A curve alone is not enough: before the state is marked as started, one of the two texts
    // without a next change is used.
    if (const auto next = NextChange(state, now); next && state.Started) {
        // The first arg fills %1, then the call with two arguments fills %2 and %3 together.
        lines << (next->second ? Translate("Brightness now: %1% (%2). The next change comes tomorrow at %3.")
                               : Translate("Brightness now: %1% (%2). The next change comes at %3."))
                     .arg(panel.Applied)
                     .arg(Clock(now.time()), Clock(next->first));
    } else if (panel.AwaitsPlace) {
        lines << Translate(
                     "Brightness now: %1% (%2). The curve of the day comes once the system's location service "
                     "tells where this machine is.")
                     .arg(panel.Applied)
                     .arg(Clock(now.time()));
    } else {
        lines << Translate("Brightness now: %1% (%2). There is no curve of the day yet: the log above says why.")
                     .arg(panel.Applied)
                     .arg(Clock(now.time()));
    }
    switch (place) {
        case TWindowPlace::Shown:
            lines << Translate("The window is open on the screen.");
            break;
        case TWindowPlace::InTray:
            lines << Translate("Daylume waits in the tray; its icon opens the window.");
            break;
        case TWindowPlace::NoDisplay:
            lines << Translate("There is no display, so Daylume runs without a window.");
            break;
    }
    lines
        << Translate("Press Ctrl+C to end it: the panel then gets back the %1% it had at start.").arg(panel.StartValue);
    return lines;
}

QString EndSummary(int shown, const QString& stateFile) {
    // The path goes in last, so a percent sign followed by a digit in it is not taken for a place
    // to fill.
    return Translate("Daylume has ended; the simulated panel is back at %1% (in %2).").arg(shown).arg(stateFile);
}
