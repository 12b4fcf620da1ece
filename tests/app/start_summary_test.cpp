#include "app/start_summary.h"

#include "core/date_time.h"

#include <gtest/gtest.h>

namespace {

// A day of slots from 06:00 to 08:00 every 30 minutes; the 07:00 slot keeps the value before it.
TAppState Day() {
    TAppState state;
    state.Started = true;
    for (const auto& [hour, minute, value] : {std::tuple{6, 0, 20}, {6, 30, 40}, {7, 0, 40}, {7, 30, 60}, {8, 0, 30}}) {
        state.CurveTimes.push_back(EncodeTime(hour, minute, 0, 0));
        state.CurveValues.push_back(static_cast<std::uint8_t>(value));
    }
    return state;
}

QDateTime At(int hour, int minute) {
    return QDateTime(QDate(2027, 1, 1), QTime(hour, minute));
}

// The next change is the next slot whose value differs; before the first slot it is the first, and
// after the last it is tomorrow's first. Without a curve the line says so.
TEST(StartSummaryTest, TellsWhenTheNextChangeComes) {
    struct TCase {
        int Hour;
        int Minute;
        bool Started;
        const char* Line;
        bool AwaitsPlace = false;
    };
    const TCase cases[] = {
        {3, 10, true, "Brightness now: 42% (03:10). The next change comes at 06:00."},
        {6, 40, true, "Brightness now: 42% (06:40). The next change comes at 07:30."},
        {7, 45, true, "Brightness now: 42% (07:45). The next change comes at 08:00."},
        {22, 0, true, "Brightness now: 42% (22:00). The next change comes tomorrow at 06:00."},
        {12, 0, false, "Brightness now: 42% (12:00). There is no curve of the day yet: the log above says why."},
        {12, 0, true,
         "Brightness now: 42% (12:00). The curve of the day comes once the system's location service tells where "
         "this machine is.",
         true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Line);
        TAppState state = Day();
        state.Started = c.Started;
        if (c.AwaitsPlace) {
            state.CurveTimes.clear();
            state.CurveValues.clear();
        }
        const QStringList lines =
            StartSummary(state, {QStringLiteral("/run/user/1000/daylume-panel"), true, 42, 62, c.AwaitsPlace},
                         At(c.Hour, c.Minute), TWindowPlace::Shown);
        ASSERT_EQ(lines.size(), 4);
        EXPECT_EQ(lines[1], QString::fromUtf8(c.Line));
    }
}

// Which panel, where its value is kept, where the window is and how to end the run.
TEST(StartSummaryTest, SaysWhichPanelWhereTheWindowIsAndHowToEnd) {
    const TSimulatedPanel standIn{QStringLiteral("/run/user/1000/daylume-panel"), true, 42, 62};
    QStringList lines = StartSummary(Day(), standIn, At(9, 0), TWindowPlace::NoDisplay);
    EXPECT_EQ(lines[0],
              u"Daylume drives a simulated panel, as this machine has no backlight device; its brightness "
              u"is kept in /run/user/1000/daylume-panel.");
    EXPECT_EQ(lines[2], u"There is no display, so Daylume runs without a window.");
    EXPECT_EQ(lines[3], u"Press Ctrl+C to end it: the panel then gets back the 62% it had at start.");
    TSimulatedPanel asked = standIn;
    asked.StandIn = false;
    lines = StartSummary(Day(), asked, At(9, 0), TWindowPlace::InTray);
    EXPECT_TRUE(lines[0].startsWith(u"Daylume drives a simulated panel, as asked;"));
    EXPECT_EQ(lines[2], u"Daylume waits in the tray; its icon opens the window.");
    EXPECT_EQ(StartSummary(Day(), asked, At(9, 0), TWindowPlace::Shown)[2], u"The window is open on the screen.");
    EXPECT_EQ(EndSummary(62, QStringLiteral("/tmp/panel")),
              u"Daylume has ended; the simulated panel is back at 62% (in /tmp/panel).");
}

}  // namespace
