#include "core/date_time.h"
#include "fakes/fake_panel.h"
#include "scripting/script_host.h"

#include <gtest/gtest.h>

namespace {

// The functions over a panel at 60% on mains and 40% on battery, once it is attached.
class ScriptFunctionsTest : public ScriptTest {
protected:
    void AttachDisplay() {
        panel.ac = 60;
        panel.dc = 40;
        scripts.Panel = &panel;
    }

    FakePanel panel;
};

// Times are fractions of a day, given here in milliseconds after midnight: 6:00 is 21600000 ms,
// and divided by the 86400000 ms of a day that is 0.25.
TSunTime Row(int year, int month, int day, int riseMs, int setMs) {
    return {EncodeDate(QDate(year, month, day)), riseMs / 86400000.0, setMs / 86400000.0};
}

// 1e-9 of a day is about 0.09 ms, so the milliseconds must agree while rounding errors in the
// division do not matter.
void ExpectRow(const TSunTime& row, const TSunTime& expected) {
    EXPECT_EQ(row.Date, expected.Date);
    EXPECT_NEAR(row.Rise, expected.Rise, 1e-9);
    EXPECT_NEAR(row.Sets, expected.Sets, 1e-9);
}

// The rise is 18754 s and 567 ms, so 18754567 ms. The script texts give .567890, and rows read
// from them match this one only if the digits past the milliseconds are cut off; rounding would
// give 568.
TSunTime July25() {
    return Row(2013, 7, 25, (5 * 3600 + 12 * 60 + 34) * 1000 + 567, (19 * 3600 + 45 * 60 + 12) * 1000 + 345);
}

TEST_F(ScriptFunctionsTest, FunctionsCarryTheirDocStrings) {
    EXPECT_EQ(Run(QStringLiteral("for f in (GetGeoData, GetSunriseSunset, GetBrightnessCurve, GetBrightnessLevel, "
                                 "GetBrightness, SetBrightness, UpdateCurve, UpdateData): print(f.__name__, '|', "
                                 "f.__doc__)")),
              (QStringList{"GetGeoData | Get GEO data.", "GetSunriseSunset | Get Sunrise/Sunset Times.",
                           "GetBrightnessCurve | Get Brightness Setting Curve List.",
                           "GetBrightnessLevel | Get Laptop Screen Brightness Allowed Levels.",
                           "GetBrightness | Get Laptop Screen Brightness Value.",
                           "SetBrightness | Set Laptop Screen Brightness Value.",
                           "UpdateCurve | Update Brightness Adjust Curve.",
                           "UpdateData | Update System Sunrise/Sunset, Geo Data."}));
}

TEST_F(ScriptFunctionsTest, GetGeoDataWidensTheStoredFloatsAndIgnoresArguments) {
    EXPECT_EQ(Run(QStringLiteral("print(GetGeoData())")),
              QStringList{QStringLiteral("{'Lat': 0.0, 'Long': 0.0, 'Location': ''}")});
    // 52.52 has no exact float. Python gets the stored float widened to a double and so prints
    // 52.52000045776367.
    state.Geo = {52.52f, 13.405f, QStringLiteral("Berlin")};
    EXPECT_EQ(
        Run(QStringLiteral("print(GetGeoData(1, 'x'))")),
        QStringList{QStringLiteral("{'Lat': 52.52000045776367, 'Long': 13.404999732971191, 'Location': 'Berlin'}")});
}

TEST_F(ScriptFunctionsTest, BrightnessGoesThroughThePanel) {
    EXPECT_EQ(Run(QStringLiteral("print(GetBrightness(), GetBrightnessLevel())")), QStringList{"None []"});
    AttachDisplay();
    EXPECT_EQ(Run(QStringLiteral("print(GetBrightness(), GetBrightnessLevel())")),
              QStringList{"60 [0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100]"});

    struct Case {
        const char* line;
        int ac;
        const char* error;  // the console's last line starts with it; nullptr: nothing printed
    };
    for (const Case& c : {Case{"SetBrightness(40)", 40, nullptr}, Case{"SetBrightness('x')", 40, "TypeError"},
                          Case{"SetBrightness(2.5)", 40, "TypeError"}, Case{"SetBrightness()", 40, "TypeError"},
                          Case{"SetBrightness(150)", 100, nullptr}, Case{"SetBrightness(-5)", 0, nullptr}}) {
        const QStringList lines = Run(QString::fromUtf8(c.line));
        EXPECT_EQ(panel.ac, c.ac) << c.line;
        if (c.error == nullptr) {
            EXPECT_TRUE(lines.isEmpty()) << c.line;
        } else {
            ASSERT_FALSE(lines.isEmpty()) << c.line;
            EXPECT_TRUE(lines.last().startsWith(QString::fromUtf8(c.error))) << qPrintable(lines.last());
        }
    }
    // Only the mains brightness changes.
    EXPECT_EQ(panel.dc, 40);
    EXPECT_EQ(panel.brightnessNor, -1);
    EXPECT_EQ(state.BrightnessNor, 0);
}

TEST_F(ScriptFunctionsTest, UpdateCurveConvertsEachElementThroughItsText) {
    // Text that does not read as a whole number becomes 25: '30.5', 'abc' and 'True'. What does
    // read keeps its low eight bits, so 300 becomes 300 - 256 = 44 and -1 becomes 255; the blank
    // in ' 7' does no harm.
    EXPECT_EQ(
        Run(QStringLiteral("UpdateCurve([10, '20', 30.5, 'abc', 300, -1, ' 7', True])\nprint(GetBrightnessCurve())")),
        QStringList{QStringLiteral("[10, 20, 25, 25, 44, 255, 7, 25]")});
    const QStringList refused = Run(QStringLiteral("UpdateCurve((1, 2))"));
    ASSERT_FALSE(refused.isEmpty());
    EXPECT_EQ(refused.last(), QStringLiteral("TypeError: UpdateCurve() argument must be a list, not tuple"));
    // The refused tuple left the eight values of the first call in place. In the next call 2**31 -
    // 1 still reads and its low byte is 255, while 2**31 no longer fits and becomes 25.
    EXPECT_EQ(state.CurveValues.size(), 8u);
    // Numbers at and past the 32 bits a text may read as.
    EXPECT_EQ(Run(QStringLiteral("UpdateCurve([2**31 - 1, 2**31, -2**31, -2**31 - 1, 10**30, -10**30])\n"
                                 "print(GetBrightnessCurve())")),
              QStringList{QStringLiteral("[255, 25, 0, 25, 25, 25]")});
    // An empty list is a valid curve and clears the old one.
    EXPECT_EQ(Run(QStringLiteral("UpdateCurve([])\nprint(GetBrightnessCurve())")), QStringList{QStringLiteral("[]")});
}

TEST_F(ScriptFunctionsTest, UpdateDataReplacesLocationAndTable) {
    // Two rows to begin with, so that the empty list visibly clears the table.
    state.SunTimes = {July25(), July25()};
    EXPECT_EQ(Run(QStringLiteral("UpdateData(52.52, 13.405, 'Berlin, Germany', [])")), QStringList{});
    EXPECT_FLOAT_EQ(state.Geo.lat, 52.52f);
    EXPECT_FLOAT_EQ(state.Geo.long_, 13.405f);
    EXPECT_EQ(state.Geo.loc, QStringLiteral("Berlin, Germany"));
    EXPECT_TRUE(state.SunTimes.empty());
    // Each coordinate is shown with three decimals, right-aligned in eight characters.
    EXPECT_EQ(view.shown, QStringList{QStringLiteral("  52.520|  13.405")});

    // The tuple and its text give the same row.
    EXPECT_EQ(Run(QStringLiteral("r = ('2013-07-25', '05:12:34.567890', '19:45:12.345678')\n"
                                 "UpdateData(-33.87, 151.21, 'Sydney', [r, str(r)])")),
              QStringList{});
    ASSERT_EQ(state.SunTimes.size(), 2u);
    ExpectRow(state.SunTimes[0], July25());
    ExpectRow(state.SunTimes[1], July25());
    EXPECT_EQ(view.shown.last(), QStringLiteral(" -33.870| 151.210"));
}

TEST_F(ScriptFunctionsTest, UpdateDataRefusalsAndBadRows) {
    state.Geo = {1.0f, 2.0f, QStringLiteral("before")};
    state.SunTimes = {July25()};
    // bytes for the place text: refused before anything changes.
    QStringList lines = Run(QStringLiteral("UpdateData(52.52, 13.405, b'Berlin', [])"));
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("TypeError"))) << qPrintable(lines.last());
    EXPECT_EQ(state.Geo.loc, QStringLiteral("before"));
    EXPECT_EQ(state.SunTimes.size(), 1u);
    EXPECT_TRUE(view.shown.isEmpty());

    // Coordinates that are no numbers would break every later query: refused, nothing changes.
    for (const char* line : {"UpdateData(float('nan'), 1, 'x', [])", "UpdateData(1, 1e39, 'x', [])"}) {
        // 1e39 is a valid Python number but beyond the largest float, about 3.4e38, so it is
        // refused like nan.
        lines = Run(QString::fromUtf8(line));
        ASSERT_FALSE(lines.isEmpty()) << line;
        EXPECT_TRUE(lines.last().startsWith(QStringLiteral("ValueError"))) << qPrintable(lines.last());
        EXPECT_EQ(state.Geo.loc, QStringLiteral("before"));
    }

    // Not a list: the location is already taken, the table stays.
    lines = Run(QStringLiteral("UpdateData(10, 20, 'Here', 'no list')"));
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.last(), QStringLiteral("TypeError: UpdateData() argument must be a list, not str"));
    EXPECT_EQ(state.Geo.loc, QStringLiteral("Here"));
    EXPECT_EQ(state.SunTimes.size(), 1u);

    // A bad row stops the update there: the table has its new length, the rows before are new.
    lines =
        Run(QStringLiteral("r = ('2014-01-02', '08:00:00.000000', '16:00:00.000000')\n"
                           "UpdateData(10, 20, 'There', [r, (u'2014-01-03', u'08:00'), r])"));
    ASSERT_FALSE(lines.isEmpty());
    // Rows count from 0: row 1 is the pair, which lacks its third field.
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("ValueError: UpdateData(): row 1 does not read")))
        << qPrintable(lines.last());
    ASSERT_EQ(state.SunTimes.size(), 3u);
    ExpectRow(state.SunTimes[0], Row(2014, 1, 2, 8 * 3600000, 16 * 3600000));
    // The row that failed holds the default value, not half of the new one. The update stopped
    // there, so the third row is not checked.
    ExpectRow(state.SunTimes[1], TSunTime{});
}

// A location service may answer with half a character (a "\ud800" escape in its JSON). It has no UTF-8
// form; refused, it would cost the day's table and curve.
TEST_F(ScriptFunctionsTest, HalfACharacterReadsAsTheReplacementCharacter) {
    const QString replaced = QStringLiteral("Test") + QChar(QChar::ReplacementCharacter) + QStringLiteral("ville");
    EXPECT_EQ(Run(QStringLiteral("r = ('2013-07-25', '05:12:34.567890', '19:45:12.345678')\n"
                                 "UpdateData(52.52, 13.405, 'Test\\ud800ville', [r])\n"
                                 "UpdateCurve([40, '\\udc80', 60])\n"
                                 "print('Test\\udfffville')")),
              QStringList{replaced});
    EXPECT_EQ(state.Geo.loc, replaced);
    ASSERT_EQ(state.SunTimes.size(), 1u);
    ExpectRow(state.SunTimes[0], July25());
    // The half alone is no number, like any other text.
    EXPECT_EQ(state.CurveValues, (std::vector<std::uint8_t>{40, 25, 60}));
}

// Each function called with arguments it would otherwise accept, so that only the refusal can fail it.
constexpr const char* EveryFunction[] = {
    "GetGeoData()",    "GetSunriseSunset()", "GetBrightnessCurve()", "GetBrightnessLevel()",
    "GetBrightness()", "SetBrightness(40)",  "UpdateCurve([1, 2])",  "UpdateData(1, 2, 'x', [])",
};

// Once the window has let go of them (an atexit handler, a __del__ run while the interpreter
// ends) the functions must refuse instead of reaching a state that is gone.
TEST_F(ScriptFunctionsTest, DetachedFunctionsRefuse) {
    AttachDisplay();
    DetachScriptModule();
    for (const char* call : EveryFunction) {
        EXPECT_EQ(
            Run(QStringLiteral("try: %1\nexcept RuntimeError as e: print('refused:', e)").arg(QString::fromUtf8(call))),
            QStringList{QStringLiteral("refused: Daylume's functions are not available any more")})
            << call;
    }
    EXPECT_EQ(panel.ac, 60);
    EXPECT_TRUE(panel.writes.empty());
}

TEST_F(ScriptFunctionsTest, OtherThreadsAreRefused) {
    AttachDisplay();
    state.CurveValues = {10, 20};
    for (const char* call : EveryFunction) {
        EXPECT_EQ(Run(QStringLiteral("import threading\n"
                                     "r = []\n"
                                     "def f():\n"
                                     "    try: r.append(%1)\n"
                                     "    except RuntimeError as e: r.append(str(e))\n"
                                     "t = threading.Thread(target=f); t.start(); t.join(); print(r)")
                          .arg(QString::fromUtf8(call))),
                  QStringList{QStringLiteral("[\"Daylume's functions can only be called from the main thread\"]")})
            << call;
    }
    EXPECT_EQ(panel.ac, 60);
    EXPECT_TRUE(panel.writes.empty());
    EXPECT_EQ(state.CurveValues, (std::vector<std::uint8_t>{10, 20}));
    EXPECT_TRUE(view.shown.isEmpty());
}

TEST_F(ScriptFunctionsTest, GetSunriseSunsetWritesTheUsersFormats) {
    // The rise has .567 s: '05:12:34' means that the fraction is cut, as rounding would show 35.
    state.SunTimes = {July25()};
    // The tests run under the C locale.
    EXPECT_EQ(Run(QStringLiteral("print(GetSunriseSunset())")),
              QStringList{QStringLiteral("[{'Date': '25 Jul 2013', 'Rise': '05:12:34', 'Set': '19:45:12'}]")});
}

}  // namespace
