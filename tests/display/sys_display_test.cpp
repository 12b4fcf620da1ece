#include "display/sys_display.h"

#include "curve/screen_saver_dimming.h"
#include "fakes/fake_cycle_ports.h"
#include "fakes/fake_display_backends.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

// Stands outside the unnamed namespace, as PrintTo does, because the comparisons inside
// std::vector and the printing in gtest look these functions up through the type of their
// argument. All three fields count, so a right value sent with the wrong policy is a failure.
static bool operator==(const TBRIGHTNESS& a, const TBRIGHTNESS& b) {
    return a.ucDisplayPolicy == b.ucDisplayPolicy && a.ucACBrightness == b.ucACBrightness &&
           a.ucDCBrightness == b.ucDCBrightness;
}

// The fields are bytes, which a stream would print as characters; the casts to int make a failure
// message show numbers.
static void PrintTo(const TBRIGHTNESS& b, std::ostream* os) {
    *os << "{" << int(b.ucDisplayPolicy) << ", " << int(b.ucACBrightness) << ", " << int(b.ucDCBrightness) << "}";
}

namespace {

// The display component over fakes that stay the test's own, with the screen saver's dimming
// joined to it as the program joins them.
class SysDisplayTest : public ::testing::Test {
protected:
    void Create(std::vector<std::uint8_t> levels = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}) {
        dimming.reset();
        display.reset();
        lcd.levels = std::move(levels);
        lcd.requests.clear();
        lcd.sent.clear();
        display = std::make_unique<TSysDisplay>(
            std::make_unique<BorrowedLcdDevice>(lcd), std::make_unique<BorrowedPowerSource>(power),
            std::make_unique<BorrowedScreenSaverProbe>(screenSaver), std::make_unique<BorrowedGammaRamp>(ramp));
        dimming = std::make_unique<TScreenSaverDimming>(state, *display, &followers);
        QObject::connect(display.get(), &TSysDisplay::ScreenSaverChanged, display.get(),
                         [this](bool running) { running ? dimming->Started() : dimming->Ended(); });
    }

    // Lets a test decide when the state is looked at instead of waiting for WatchIntervalMSecs to
    // pass.
    void Poll() { display->CheckSystemState(); }

    // The component reads its limits from the shared state, with this lower limit.
    void LowerLimit(std::uint8_t value) {
        state.BrightnessMin = value;
        display->SetLimits(&state);
    }

    FakeLcdDevice lcd;
    FakePowerSource power;
    FakeScreenSaverProbe screenSaver;
    FakeGammaRamp ramp;
    TAppState state;
    std::unique_ptr<TSysDisplay> display;
    RecordingFollowers followers;
    std::unique_ptr<TScreenSaverDimming> dimming;
};

TEST_F(SysDisplayTest, CreationReadsThePanelAndSetsTheDefaults) {
    Create();
    EXPECT_EQ(lcd.requests,
              (std::vector<FakeLcdDevice::Request>{FakeLcdDevice::Request::Query, FakeLcdDevice::Request::Levels}));
    EXPECT_EQ(display->LevelsCount(), 11);
    EXPECT_EQ(display->BrightnessMin(), 25);
    EXPECT_EQ(display->BrightnessMax(), 85);
    EXPECT_EQ(display->BrightnessNor(), 0);
    EXPECT_FALSE(display->InBattery());
    EXPECT_FALSE(display->InScreenSaver());
}

TEST_F(SysDisplayTest, PanelThatCannotBeReachedReadsZeroAndHasNoLevels) {
    lcd.fail = true;
    Create();
    EXPECT_EQ(display->LevelsCount(), 0);
    EXPECT_EQ(display->ACBrightness(), 0);
    EXPECT_EQ(display->StartupBrightness().ucACBrightness, 0);
    EXPECT_EQ(display->StartupBrightness().ucDCBrightness, 0);
    lcd.sent.clear();
    display->SetACBrightness(40);  // sent all the same, and remembered
    EXPECT_EQ(lcd.sent, (std::vector<TBRIGHTNESS>{{1, 40, 40}}));
    screenSaver.running = true;
    Poll();
    screenSaver.running = false;
    Poll();
    EXPECT_EQ(lcd.sent.back(), (TBRIGHTNESS{1, 40, 40})) << "the value the screen saver puts back";
}

TEST_F(SysDisplayTest, BrightnessIsSentUnchangedWithItsPolicy) {
    Create();
    display->SetACBrightness(37);
    display->SetDCBrightness(250);
    EXPECT_EQ(lcd.sent, (std::vector<TBRIGHTNESS>{{1, 37, 37}, {2, 250, 250}}));
    lcd.requests.clear();
    EXPECT_EQ(display->ACBrightness(), 37);
    EXPECT_EQ(display->ACBrightness(), 37);
    // Every read asks the panel.
    EXPECT_EQ(lcd.requests,
              (std::vector<FakeLcdDevice::Request>{FakeLcdDevice::Request::Query, FakeLcdDevice::Request::Query}));
}

TEST_F(SysDisplayTest, LevelIndexes) {
    struct Case {
        std::vector<std::uint8_t> levels;
        int bright;
        int index;
    };
    // The index is that of the first level not below the value: 45 lies between 40 and 70 and
    // gives 3, the place of 70. A value above the last level, one below the first, and an empty
    // list give -1. Where 20 is listed twice, the first of the two is found, index 1.
    const Case cases[] = {
        {{10, 20, 40, 70, 100}, 40, 2}, {{10, 20, 40, 70, 100}, 45, 3},
        {{10, 20, 40, 70, 100}, 10, 0}, {{10, 20, 40, 70, 100}, 100, 4},
        {{10, 20, 40, 70, 100}, 5, -1}, {{10, 20, 40, 70, 90}, 95, -1},
        {{10, 20, 20, 70}, 20, 1},      {{}, 50, -1},
    };
    for (const Case& c : cases) {
        Create(c.levels);
        EXPECT_EQ(display->GetBrightnessIndex(c.bright), c.index) << c.bright;
    }
}

TEST_F(SysDisplayTest, LevelsOutsideTheListAreFifty) {
    Create({10, 20, 40});
    EXPECT_EQ(display->Levels(0), 10);
    EXPECT_EQ(display->Levels(2), 40);
    EXPECT_EQ(display->Levels(3), 50);
    EXPECT_EQ(display->Levels(-1), 50);
    Create({});
    EXPECT_EQ(display->Levels(0), 50);
    EXPECT_EQ(display->Levels(-1), 50);
}

TEST_F(SysDisplayTest, DestructionRestoresStartupBrightnessAndGamma) {
    struct Case {
        bool gammaReadable;
        int gammaRestores;
    };
    const Case cases[] = {
        {true, 1}, {false, 0},  // a ramp never read is never written back
    };
    for (const Case& c : cases) {
        lcd.ac = 60;
        lcd.dc = 40;
        ramp.readable = c.gammaReadable;
        ramp.restores = 0;
        Create();
        display->SetACBrightness(20);
        display->SetDCBrightness(10);
        lcd.sent.clear();
        display.reset();
        EXPECT_EQ(lcd.sent, (std::vector<TBRIGHTNESS>{{3, 60, 40}}));
        EXPECT_EQ(ramp.restores, c.gammaRestores);
    }
}

TEST_F(SysDisplayTest, ScreenSaverDimsAndRestores) {
    Create();
    LowerLimit(15);
    display->SetACBrightness(60);  // the value last written
    lcd.sent.clear();

    screenSaver.running = true;
    Poll();
    EXPECT_TRUE(display->InScreenSaver());
    Poll();  // a second poll that finds it running changes nothing
    EXPECT_EQ(lcd.sent, (std::vector<TBRIGHTNESS>{{1, 15, 15}}));

    screenSaver.running = false;
    Poll();
    EXPECT_FALSE(display->InScreenSaver());
    EXPECT_EQ(lcd.sent, (std::vector<TBRIGHTNESS>{{1, 15, 15}, {1, 60, 60}}));
    // The monitors beside the panel are dimmed and given back with it.
    EXPECT_EQ(followers.calls, (std::vector<std::string>{"dim 15", "undim"}));
}

// The state's limits are read when they are needed: one changed after they were handed over
// reaches the dimming. Game mode's return point follows the user's choice until Game mode sets its
// own, which stays out of the state.
TEST_F(SysDisplayTest, LimitsAreTheStatesAsTheyStandNow) {
    Create();
    display->SetLimits(&state);
    state.BrightnessMin = 35;
    state.BrightnessMax = 70;
    state.BrightnessNor = 45;
    EXPECT_EQ(display->BrightnessMax(), 70);
    EXPECT_EQ(display->BrightnessNor(), 45);
    display->SetBrightnessNor(60);
    state.BrightnessNor = 30;
    EXPECT_EQ(display->BrightnessNor(), 60);
    EXPECT_EQ(state.BrightnessNor, 30);

    display->SetACBrightness(60);
    lcd.sent.clear();
    screenSaver.running = true;
    Poll();
    EXPECT_EQ(lcd.sent, (std::vector<TBRIGHTNESS>{{1, 35, 35}}));
}

// Every screen saver dims: the one that follows another with the brightness unchanged between, and
// one that starts at 85 %. A panel already at the lower limit is not written to either way.
TEST_F(SysDisplayTest, EveryScreenSaverDimsAndAPanelAtTheLowerLimitIsLeftAlone) {
    Create();
    LowerLimit(15);
    for (const std::uint8_t before : {std::uint8_t{60}, std::uint8_t{85}}) {
        SCOPED_TRACE(int{before});
        display->SetACBrightness(before);
        lcd.sent.clear();
        for (int time = 0; time < 2; ++time) {
            screenSaver.running = true;
            Poll();
            screenSaver.running = false;
            Poll();
        }
        EXPECT_EQ(lcd.sent,
                  (std::vector<TBRIGHTNESS>{{1, 15, 15}, {1, before, before}, {1, 15, 15}, {1, before, before}}));
    }

    display->SetACBrightness(15);
    lcd.sent.clear();
    screenSaver.running = true;
    Poll();
    screenSaver.running = false;
    Poll();
    EXPECT_TRUE(lcd.sent.empty());
}

TEST_F(SysDisplayTest, ForcedScreenSaverStateEndsAtTheNextPoll) {
    Create();
    LowerLimit(15);
    display->SetACBrightness(60);
    lcd.sent.clear();
    display->SetInScreenSaver(true);  // the monitor is being switched off
    EXPECT_EQ(lcd.sent, (std::vector<TBRIGHTNESS>{{1, 15, 15}}));
    Poll();  // no screen saver runs
    EXPECT_FALSE(display->InScreenSaver());
    EXPECT_EQ(lcd.sent.back(), (TBRIGHTNESS{1, 60, 60}));
}

TEST_F(SysDisplayTest, PowerSourceCodes) {
    struct Case {
        std::optional<std::uint8_t> status;
        bool before;
        bool after;
    };
    // Code 1 means mains; 0, 2 and 255 mean battery. Other codes, here 3 and 254, and a failed
    // reading leave the state as it was, which is why they are tried with before and after equal.
    const Case cases[] = {
        {0, false, true},  {1, true, false},  {2, false, true},           {255, false, true},           {3, true, true},
        {3, false, false}, {254, true, true}, {std::nullopt, true, true}, {std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        Create();
        // The state to start from is reached through a real poll. That poll may itself tell the
        // panel of a change, so onBattery is cleared before the code under test is set.
        power.status = c.before ? AC_LINE_OFFLINE : AC_LINE_ONLINE;
        Poll();
        ASSERT_EQ(display->InBattery(), c.before);
        lcd.onBattery.clear();
        power.status = c.status;
        Poll();
        EXPECT_EQ(display->InBattery(), c.after) << int(c.status.value_or(0)) << " from " << c.before;
        // The panel is told only about a change of source.
        EXPECT_EQ(lcd.onBattery, c.after != c.before ? std::vector<bool>{c.after} : std::vector<bool>{});
    }
}

TEST_F(SysDisplayTest, SteadyPollsAskThePanelNothing) {
    Create();
    power.status = AC_LINE_OFFLINE;
    Poll();
    // Drops the requests made at creation and around the switch to battery; only the hundred polls
    // without a change are counted.
    lcd.requests.clear();
    for (int i = 0; i < 100; ++i) {
        Poll();
    }
    EXPECT_TRUE(lcd.requests.empty());
}

TEST_F(SysDisplayTest, GammaBuildsOnThePresentRamp) {
    SetColorGamma(ramp, 0xFFB96E, 22);
    ASSERT_EQ(ramp.writes.size(), 1u);
    EXPECT_EQ(ramp.writes[0][0], 1234);  // entry 0 keeps what was read
    EXPECT_EQ(ramp.writes[0][50], 16430);

    ramp.readable = false;
    SetColorGamma(ramp, 0xFFB96E, 22);
    EXPECT_EQ(ramp.writes.size(), 1u);
}

}  // namespace

namespace {

// Also fails the calling test if a request with another policy is among those sent, so it suits
// only tests that set nothing but the AC value.
std::vector<int> SentAC(const FakeLcdDevice& lcd) {
    std::vector<int> values;
    for (const TBRIGHTNESS& b : lcd.sent) {
        EXPECT_EQ(b.ucDisplayPolicy, DISPLAYPOLICY_AC);
        values.push_back(b.ucACBrightness);
    }
    return values;
}

TEST_F(SysDisplayTest, FadeGoesThroughTheLevelsInBetween) {
    Create();
    display->SetFadeMSecs(100);
    // The panel starts at 60. The levels on the way down are 50, 40 and 30, and the target 25
    // comes last, sent exactly although it is not a level itself.
    display->FadeACBrightness(25);
    EXPECT_EQ(SentAC(lcd), std::vector<int>{50}) << "the first step at once";
    EXPECT_TRUE(display->Fading());
    EXPECT_EQ(display->ACBrightness(), 25) << "the program deals in where the fade goes";
    // Waiting this way keeps the event loop running, without which the fade would not go on; 5000
    // ms is only the limit for a slow machine.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !display->Fading(); }, 5000));
    EXPECT_EQ(SentAC(lcd), (std::vector<int>{50, 40, 30, 25}));
    EXPECT_EQ(lcd.ac, 25);

    // Many levels: an even selection of them, the target last.
    std::vector<std::uint8_t> percents(101);
    std::iota(percents.begin(), percents.end(), std::uint8_t{0});
    Create(percents);
    display->SetFadeMSecs(160);
    display->FadeACBrightness(100);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !display->Fading(); }, 5000));
    // From 60 up to 100 there are 40 levels to pass, yet at most 10 requests may go out in the 160
    // ms.
    const std::vector<int> steps = SentAC(lcd);
    EXPECT_LE(steps.size(), 10u);
    EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
    EXPECT_EQ(steps.back(), 100);
}

TEST_F(SysDisplayTest, FadeJumpsWhereItCannotOrNeedNotFade) {
    struct Case {
        const char* what;
        int fadeMSecs;
        bool battery;
        int target;
    };
    // The last case goes from 60 to 65: the next level is 70, so there is nothing to pass through.
    // Each case must end in a single request holding the target.
    const Case cases[] = {
        {"fading off", 0, false, 25}, {"on battery", 500, true, 25}, {"no level between", 500, false, 65}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set before Create, which reads the power source, so the battery case needs no poll.
        power.status = c.battery ? AC_LINE_OFFLINE : AC_LINE_ONLINE;
        Create();
        display->SetFadeMSecs(c.fadeMSecs);
        display->FadeACBrightness(static_cast<std::uint8_t>(c.target));
        EXPECT_FALSE(display->Fading());
        EXPECT_EQ(SentAC(lcd), std::vector<int>{c.target});
    }
    power.status = AC_LINE_ONLINE;
}

// A fade asked for while one runs goes from where the first had got to, and only the latest counts;
// asking for the level a fade is passing ends it there.
TEST_F(SysDisplayTest, TheLatestFadeWinsFromWhereTheFirstHadGot) {
    Create();
    display->SetFadeMSecs(400);
    display->FadeACBrightness(10);  // from 50: its first step goes out at once
    display->FadeACBrightness(90);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !display->Fading(); }, 5000));
    EXPECT_EQ(SentAC(lcd), (std::vector<int>{50, 60, 70, 80, 90})) << "nothing more of the way down";
    EXPECT_EQ(lcd.ac, 90);

    Create();
    display->SetFadeMSecs(400);
    display->FadeACBrightness(10);
    display->FadeACBrightness(40);  // a level on its way
    EXPECT_FALSE(display->Fading());
    QTest::qWait(150);
    EXPECT_EQ(SentAC(lcd), (std::vector<int>{50, 40}));
    EXPECT_EQ(display->ACBrightness(), 40);
}

TEST_F(SysDisplayTest, AJumpOrTheEndStopsAFade) {
    Create();
    display->SetFadeMSecs(400);
    display->FadeACBrightness(10);
    display->SetACBrightness(80);
    // A fade from 60 to 10 has five steps in 400 ms, so 150 ms is long enough for a step left over
    // to show itself after the 80.
    QTest::qWait(150);
    EXPECT_EQ(SentAC(lcd), (std::vector<int>{50, 80}));

    Create();
    display->SetFadeMSecs(400);
    display->FadeACBrightness(10);
    display.reset();
    QTest::qWait(150);
    ASSERT_FALSE(lcd.sent.empty());
    EXPECT_EQ(lcd.sent.back(), (TBRIGHTNESS{DISPLAYPOLICY_BOTH, 60, 40})) << "the start value is the last word";
}

// The brightness keys or another tool: the change is told once, against what the program asked
// for the source the panel shows, and the screen saver keeps the user's value.
TEST_F(SysDisplayTest, ChangeMadeOutsideIsToldOnce) {
    Create();
    display->SetWatchOutside(true);
    QSignalSpy changes(display.get(), &TSysDisplay::ChangedOutside);
    display->SetACBrightness(70);
    lcd.outside = TBRIGHTNESS{DISPLAYPOLICY_AC, 45, 40};
    Poll();
    Poll();
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0], (QList<QVariant>{45, 70, false}));
    LowerLimit(15);
    screenSaver.running = true;
    Poll();

    // Not while we dim for the screen saver or fade, nor when the watch is off.
    lcd.outsidePolls = 0;
    Poll();
    screenSaver.running = false;
    Poll();  // leaves the screen saver; the restore is ours
    EXPECT_EQ(lcd.sent.back(), (TBRIGHTNESS{DISPLAYPOLICY_AC, 45, 45})) << "the user's value, not ours";
    display->SetFadeMSecs(400);
    display->FadeACBrightness(5);
    Poll();
    display->SetACBrightness(5);
    display->SetWatchOutside(false);
    Poll();
    EXPECT_EQ(lcd.outsidePolls, 1) << "only after leaving the screen saver";

    // On battery the panel shows the DC value; a change of the AC value it keeps is nobody's choice.
    display->SetWatchOutside(true);
    power.status = AC_LINE_OFFLINE;
    Poll();
    display->SetDCBrightness(30);
    lcd.outside = TBRIGHTNESS{DISPLAYPOLICY_AC, 90, 30};
    Poll();
    lcd.outside = TBRIGHTNESS{DISPLAYPOLICY_DC, 90, 20};
    Poll();
    ASSERT_EQ(changes.size(), 2);
    EXPECT_EQ(changes[1], (QList<QVariant>{20, 30, true}));
    power.status = AC_LINE_ONLINE;
}

TEST_F(SysDisplayTest, CreationFindsTheBatteryAtOnce) {
    power.status = AC_LINE_OFFLINE;
    Create();
    EXPECT_TRUE(display->InBattery());
    power.status = AC_LINE_ONLINE;
}

// The cycle asks for the lower limit every minute of the night: where changes made outside are
// watched, a value the panel holds is not sent again; unwatched, sending it is what puts it back.
TEST_F(SysDisplayTest, AValueThePanelHoldsIsSentAgainOnlyWhenUnwatched) {
    for (const bool watched : {true, false}) {
        SCOPED_TRACE(watched);
        Create();
        display->SetWatchOutside(watched);
        display->SetFadeMSecs(400);
        lcd.sent.clear();
        display->FadeACBrightness(60);  // the panel starts at 60 and 40
        display->SetDCBrightness(40);
        // Unwatched, the two requests are the AC and the DC value, each sent once. The two new
        // values below add one request each, as 60 to 50 has no level in between, which makes 2
        // and 4.
        EXPECT_EQ(lcd.sent.size(), watched ? 0U : 2U);
        EXPECT_EQ(display->ACBrightness(), 60);
        display->SetDCBrightness(30);
        display->FadeACBrightness(50);
        EXPECT_EQ(lcd.sent.size(), watched ? 2U : 4U) << "a new value is always sent";
    }
}

// Backends that tell their changes let the program sleep: the watch runs when one is told, once
// however many notices come together, and otherwise only now and then. One backend that cannot
// tell keeps the quick poll; the panel counts only while changes made outside are watched.
TEST_F(SysDisplayTest, NoticesReplaceTheQuickPoll) {
    struct TCase {
        bool power, screenSaver, panel, watchOutside;
        bool slow;
    };
    const TCase cases[] = {
        {true, true, true, true, true},   {true, true, false, false, true}, {true, true, false, true, false},
        {false, true, true, true, false}, {true, false, true, true, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.power << c.screenSaver << c.panel << c.watchOutside);
        power.notifies = c.power;
        screenSaver.notifies = c.screenSaver;
        lcd.notifies = c.panel;
        Create();
        display->SetWatchOutside(c.watchOutside);
        // The quick poll asks the power source four times a second; the slow one only every few
        // seconds.
        const int asked = power.questions;
        if (c.slow) {
            QTest::qWait(400);  // more than one quick period
            EXPECT_EQ(power.questions, asked);
        } else {
            EXPECT_TRUE(QTest::qWaitFor([&] { return power.questions > asked; }, 2000));
        }
    }

    power.notifies = screenSaver.notifies = lcd.notifies = true;
    Create();
    display->SetWatchOutside(true);
    QSignalSpy changes(display.get(), &TSysDisplay::ChangedOutside);
    const int asked = power.questions;
    power.status = AC_LINE_OFFLINE;
    lcd.outside = TBRIGHTNESS{DISPLAYPOLICY_DC, 60, 25};
    power.Tell();
    lcd.Tell();
    screenSaver.Tell();
    EXPECT_FALSE(display->InBattery()) << "not from inside the backend's own call";
    QCoreApplication::processEvents();
    EXPECT_TRUE(display->InBattery());
    EXPECT_EQ(power.questions, asked + 1);
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0], (QList<QVariant>{25, 40, true}));

    screenSaver.running = true;
    screenSaver.Tell();
    display.reset();  // a notice still queued goes with the component
    QCoreApplication::processEvents();
    screenSaver.Tell();  // and one after it reaches nobody
}

}  // namespace
