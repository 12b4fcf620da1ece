#include "app/daylume.h"

#include "app/fake_view.h"
#include "core/date_time.h"
#include "core/minute_timer.h"
#include "display/monitor_watch.h"
#include "fakes/fake_monitor_link.h"
#include "fakes/program_fixture.h"
#include "platform/start_record.h"
#include "taskbar/taskbar_list.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

using TTrackbar = DaylumeView::TTrackbar;

// The program without a window, over the fakes of TProgramFixture and a fake view.
class DaylumeTest : public ::testing::Test, public TProgramFixture {
protected:
    void Create(const QByteArray& settings = {}) {
        if (!settings.isEmpty()) {
            WriteSettingsFile(settings);
        }
        app = std::make_unique<TDaylume>(Context());
        view = std::make_unique<FakeView>(*app);
        app->SetView(view.get());
        app->Create();
    }

    void TearDown() override {
        if (app) {
            app->Destroy();
            app->SetView(nullptr);
        }
    }

    std::unique_ptr<TDaylume> app;
    std::unique_ptr<FakeView> view;
};

// Runs the event loop for ms milliseconds or until condition holds; returns condition.
bool RunUntil(const std::function<bool()>& condition, int ms = 5000) {
    const QDeadlineTimer deadline(ms);
    while (!condition() && !deadline.hasExpired()) {
        QEventLoop wait;
        QTimer::singleShot(20, &wait, &QEventLoop::quit);
        wait.exec();
    }
    return condition();
}

TEST_F(DaylumeTest, CreationShapesTheViewFromTheSettingsAndThePanel) {
    lcd.ac = 40;
    Create("[Application]\nPoxX=30\nPoxY=40\n[Brightness]\nInterval=45\nBatteryOption=1\n[GeoInfo]\nManual=1\n");
    EXPECT_EQ(view->frame.topLeft(), QPoint(30, 40));
    EXPECT_EQ(view->title, state.AppTitle);
    EXPECT_TRUE(view->trackbarsEnabled);
    EXPECT_EQ(view->step, 10);  // 11 levels
    EXPECT_EQ(view->positions, (std::array<int, 3>{40, 85, 15}));
    EXPECT_EQ(view->intervalItem, 5);
    EXPECT_EQ(view->batteryOption, 1);
    EXPECT_TRUE(view->manualLocation);
    EXPECT_TRUE(app->Timer().Enabled());
    EXPECT_TRUE(state.Started);
}

TEST_F(DaylumeTest, GameModeRaisesToTheUpperLimitAndGivesBackTheBrightnessChosenMeanwhile) {
    lcd.ac = 40;
    Create();
    app->Modes().SetGameMode(true);
    EXPECT_TRUE(state.GameMode);
    EXPECT_TRUE(view->game);
    EXPECT_EQ(lcd.ac, 85);
    app->Modes().SetGameMode(false);
    EXPECT_EQ(lcd.ac, 40);

    // Moved by hand while Game is on: that is the brightness to return to.
    app->Modes().SetGameMode(true);
    view->Drag(TTrackbar::BrightCur, 60);
    app->Modes().SetGameMode(false);
    EXPECT_EQ(lcd.ac, 60);
}

TEST_F(DaylumeTest, PauseAndGameTogetherThenGameOff) {
    lcd.ac = 40;
    Create();
    app->Command(TCommand::Pause);
    app->Command(TCommand::Game);
    EXPECT_TRUE(state.PauseMode);
    EXPECT_TRUE(state.GameMode);
    EXPECT_TRUE(view->pause);
    app->Command(TCommand::Game);
    EXPECT_EQ(lcd.ac, 40);
    EXPECT_FALSE(state.GameMode);
    EXPECT_TRUE(state.PauseMode);
    EXPECT_TRUE(view->pause);
    EXPECT_FALSE(view->game);
}

TEST_F(DaylumeTest, DesktopActionsToggleTheModesAndEndTheProgram) {
    Create();
    app->Command(TCommand::Console);
    EXPECT_TRUE(view->console);
    app->Command(TCommand::Console);
    EXPECT_FALSE(view->console);
    EXPECT_FALSE(CommandForId(7));  // not an action: nothing happens
    EXPECT_FALSE(view->console || view->pause || view->game);
    EXPECT_EQ(view->closeRequests, 0);
    app->Command(TCommand::Exit);
    EXPECT_TRUE(view->closed);
}

TEST_F(DaylumeTest, PreviewPlaysFromTheTenthSlotAndPutsTheBrightnessBack) {
    Create();
    struct Case {
        std::size_t slots;
        std::vector<std::uint8_t> played;
    };
    for (const Case& c : {Case{0, {}}, Case{9, {}}, Case{10, {79}}, Case{11, {79, 80}}}) {
        state.CurveValues.clear();
        for (std::size_t i = 0; i < c.slots; ++i) {
            state.CurveValues.push_back(static_cast<std::uint8_t>(70 + i));
        }
        lcd.ac = 33;
        lcd.sent.clear();
        view->previewShows.clear();
        app->PlayPreview();
        ASSERT_TRUE(RunUntil([this] { return !app->PreviewRunning(); }));
        std::vector<std::uint8_t> sent;
        for (const TBRIGHTNESS& b : lcd.sent) {
            sent.push_back(b.ucACBrightness);
        }
        std::vector<std::uint8_t> expected = c.played;
        expected.push_back(33);  // the brightness it had before
        EXPECT_EQ(sent, expected) << c.slots << " slots";
        EXPECT_EQ(lcd.ac, 33);
        EXPECT_EQ(view->previewShows, (std::vector<bool>{true, false}));
    }
}

TEST_F(DaylumeTest, APanelWithoutLevelsIsNotSteeredByTheTrackbars) {
    lcd.levels.clear();
    lcd.ac = 30;
    Create("[Brightness]\nBrightnessMin=20\nBrightnessMax=70\nBrightnessNor=45\n");
    EXPECT_FALSE(view->trackbarsEnabled);
    lcd.sent.clear();
    // The program's own move of the current trackbar (as the cycle makes) writes nothing.
    view->SetTrackbarPosition(TTrackbar::BrightCur, 40);
    EXPECT_TRUE(lcd.sent.empty());
    EXPECT_EQ(state.BrightnessNor, 45);
    app->Destroy();
    EXPECT_EQ(state.BrightnessMin, 20);
    EXPECT_EQ(state.BrightnessMax, 70);
}

TEST_F(DaylumeTest, TheWayOutKeepsThePlacementAndWritesTheSettingsOnce) {
    Create();
    view->frame = QRect(12, 34, 556, 345);
    state.CheckInterval = 30;
    app->Destroy();
    EXPECT_EQ(app->Display(), nullptr);
    QFile file(SettingsFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    EXPECT_TRUE(written.contains("PoxX=12")) << written.constData();
    EXPECT_TRUE(written.contains("PoxH=345")) << written.constData();
    EXPECT_TRUE(written.contains("Interval=30")) << written.constData();
    // A second way out changes nothing.
    file.close();
    QFile::remove(SettingsFile());
    app->Destroy();
    EXPECT_FALSE(QFile::exists(SettingsFile()));
}

TEST_F(DaylumeTest, WhereTheWindowCannotKnowItsPlaceTheStoredPlaceIsNeitherAppliedNorOverwritten) {
    WriteSettingsFile("[Application]\nPoxX=300\nPoxY=200\nPoxW=1\nPoxH=1\n");
    app = std::make_unique<TDaylume>(Context());
    view = std::make_unique<FakeView>(*app);
    view->knowsPosition = false;
    view->frame = QRect(7, 9, 556, 345);
    app->SetView(view.get());
    app->Create();
    EXPECT_EQ(view->frame.topLeft(), QPoint(7, 9));

    // What a Wayland client is told of its place: nothing, the origin.
    view->frame = QRect(0, 0, 560, 350);
    app->Destroy();
    QFile file(SettingsFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    for (const char* line : {"PoxX=300\n", "PoxY=200\n", "PoxW=560\n", "PoxH=350\n"}) {
        EXPECT_TRUE(written.contains(line)) << line << " in\n" << written.constData();
    }
}

TEST_F(DaylumeTest, OnceTheWindowIsGoneTheCommandsStillArriveSafely) {
    // A desktop action can reach the program while its window is going.
    Create();
    app->Destroy();
    app->SetView(nullptr);
    view.reset();
    const std::size_t sent = lcd.sent.size();
    for (int index : {0, 1, 2, 3}) {
        app->Command(*CommandForId(index));
    }
    app->PlayPreview();
    app->Tick();
    EXPECT_TRUE(state.PauseMode);
    EXPECT_TRUE(state.GameMode);
    EXPECT_EQ(lcd.sent.size(), sent);  // the panel is no longer ours to set
}

// What the user changes is on disk a moment later, before any way out: a kill loses none of it.
TEST_F(DaylumeTest, WhatTheUserChangesIsWrittenAMomentLater) {
    Create();
    struct Case {
        const char* change;
        std::function<void()> make;
        QByteArray written;
    };
    const std::vector<Case> cases{
        {"battery option", [this] { app->SetBatteryOption(1); }, "BatteryOption=1"},
        {"interval", [this] { app->Hand().IntervalPicked(6); }, "Interval=60"},
        {"manual location", [this] { app->SetManualLocation(true); }, "Manual=1"},
        {"upper limit", [this] { view->Drag(TTrackbar::BrightMax, 70); }, "BrightnessMax=70"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        c.make();
        EXPECT_TRUE(RunUntil([&] {
            QFile file(SettingsFile());
            return file.open(QIODevice::ReadOnly) && file.readAll().contains(c.written);
        }));
    }
}

// A signal or the session's end stops the preview at once (the script's input box: see the
// end-to-end tests); an unwritable settings file is then only logged, since nobody may be there to
// answer a box. The user's own close keeps the box.
TEST_F(DaylumeTest, AnEndFromOutsideStopsWhatWaitsAndShowsNoBox) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile blocker(dir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    for (const bool fromOutside : {true, false}) {
        SCOPED_TRACE(fromOutside ? "from outside" : "by the user");
        state = TAppState{};
        TDaylumeContext context = Context();
        context.Environment.insert(QStringLiteral("DAYLUME_CONFIG"), dir.filePath(QStringLiteral("blocker/d.ini")));
        app = std::make_unique<TDaylume>(context);
        view = std::make_unique<FakeView>(*app);
        app->SetView(view.get());
        app->Create();
        state.CurveValues.assign(100000, 50);
        lcd.ac = 33;
        lcd.sent.clear();
        if (fromOutside) {
            QTimer::singleShot(3 * TDaylume::PreviewStepMSecs, app.get(), [this] { app->EndFromOutside(); });
            app->PlayPreview();
            EXPECT_TRUE(RunUntil([this] { return view->closed; }));
            EXPECT_LT(lcd.sent.size(), 10u) << "the preview stopped";
            EXPECT_EQ(lcd.ac, 33) << "and put the panel back";
        } else {
            app->Command(TCommand::Exit);
            EXPECT_TRUE(view->closed);
        }
        app->Destroy();
        EXPECT_EQ(view->errors.size(), fromOutside ? 0 : 1) << view->errors.join(u'\n').toStdString();
        app->SetView(nullptr);
        app.reset();
    }
}

// The taskbar button's progress and overlay follow the day also while the window is hidden in the
// tray, and the modes as they are switched.
TEST_F(DaylumeTest, TheTaskbarButtonFollowsTheDayAndTheModesWhileTheWindowIsHidden) {
    struct TRecordingTaskbar final : public TaskbarList {
        explicit TRecordingTaskbar(std::vector<std::uint32_t>& states) : States(states) {}
        bool Available() const override { return true; }
        bool HrInit() override { return true; }
        bool SetProgressState(std::uint32_t flags) override {
            States.push_back(flags);
            return true;
        }
        std::vector<std::uint32_t>& States;
    };
    std::vector<std::uint32_t> states;
    TDaylumeContext context = Context();
    context.CreateTaskbar = [&states](TTaskbarWindow) { return std::make_unique<TRecordingTaskbar>(states); };
    app = std::make_unique<TDaylume>(context);
    view = std::make_unique<FakeView>(*app);
    app->SetView(view.get());
    app->Create();
    ASSERT_FALSE(view->shown);
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back(), TBPF_NORMAL);
    app->Modes().SetPauseMode(true);
    EXPECT_EQ(states.back(), TBPF_PAUSED);
    states.clear();
    app->Tick();
    app->Reload();  // a new curve: the progress is shown afresh
    EXPECT_FALSE(states.empty());
}

// A day of five-minute slots from 06:35 on, slot j at 30 + j % 50 percent, laid into the program
// as a query would leave it.
class DaylumeDayTest : public DaylumeTest {
protected:
    void CreateWithDay(const QByteArray& settings = "[Brightness]\nFadeMs=0\n") {
        Create(settings);
        const QDate today = clock.Now().date();
        state.SunTimes = {{EncodeDate(today), EncodeTime(6, 30, 20, 0), EncodeTime(20, 10, 0, 0)}};
        state.CurveValues.clear();
        for (int j = 0; j < 160; ++j) {
            state.CurveValues.push_back(static_cast<std::uint8_t>(Value(j)));
        }
    }
    static int Value(int slot) { return 30 + slot % 50; }
    static int SlotAt(int hour, int minute) { return ((hour * 60 + minute) - (6 * 60 + 35)) / 5; }
    void At(int hour, int minute, int second = 1) {
        clock.Set(QDateTime(clock.Now().date(), QTime(hour, minute, second)));
    }
};

// Brightness keys at ten: the panel, the trackbar and every later slot follow the user's hand,
// until the curve is made anew.
TEST_F(DaylumeDayTest, TheUsersHandShiftsTheCurveUntilTheCurveIsReplaced) {
    CreateWithDay();
    At(10, 5);
    app->Tick();
    ASSERT_EQ(lcd.ac, Value(SlotAt(10, 5)));

    lcd.outside = TBRIGHTNESS{DISPLAYPOLICY_AC, static_cast<std::uint8_t>(Value(SlotAt(10, 5)) - 20), 40};
    app->Display()->CheckSystemState();
    EXPECT_EQ(view->positions[0], Value(SlotAt(10, 5)) - 20);
    EXPECT_EQ(state.ManualOffset, -20);
    At(10, 10);
    app->Tick();
    EXPECT_EQ(lcd.ac, Value(SlotAt(10, 10)) - 20);
    EXPECT_EQ(view->positions[0], Value(SlotAt(10, 10)) - 20);

    // A change while Pause holds the panel moves the trackbar but is no difference to the curve.
    app->Modes().SetPauseMode(true);
    lcd.outside = TBRIGHTNESS{DISPLAYPOLICY_AC, 90, 40};
    app->Display()->CheckSystemState();
    EXPECT_EQ(view->positions[0], 90);
    EXPECT_EQ(state.ManualOffset, -20);
    app->Modes().SetPauseMode(false);

    app->Reload();
    EXPECT_EQ(state.ManualOffset, 0);
    At(10, 15);
    app->Tick();
    EXPECT_EQ(lcd.ac, Value(SlotAt(10, 15)));
}

// Two changes by hand with a slot between them: the second adds to the first, since both are
// differences to the curve, not to each other.
TEST_F(DaylumeDayTest, TwoChangesByHandAddUp) {
    CreateWithDay();
    At(10, 5);
    app->Tick();
    lcd.outside = TBRIGHTNESS{DISPLAYPOLICY_AC, static_cast<std::uint8_t>(Value(SlotAt(10, 5)) - 20), 40};
    app->Display()->CheckSystemState();
    At(10, 10);
    app->Tick();
    ASSERT_EQ(lcd.ac, Value(SlotAt(10, 10)) - 20);
    lcd.outside = TBRIGHTNESS{DISPLAYPOLICY_AC, static_cast<std::uint8_t>(Value(SlotAt(10, 10)) - 25), 40};
    app->Display()->CheckSystemState();
    EXPECT_EQ(state.ManualOffset, -25);
    At(10, 15);
    app->Tick();
    EXPECT_EQ(lcd.ac, Value(SlotAt(10, 15)) - 25);
}

// Across sleep (seen before the wake, or only at the wake), and when the device comes back after a
// driver reload, the backlight takes a value of the firmware's or the driver's: the user's own
// difference to the curve stays as it was, and the running slot is applied again.
TEST_F(DaylumeDayTest, WhatTheBacklightDoesAcrossSleepOrADriverReloadIsNotTheUsersHand) {
    CreateWithDay();
    At(10, 5);
    app->Tick();
    lcd.outside = TBRIGHTNESS{DISPLAYPOLICY_AC, static_cast<std::uint8_t>(Value(SlotAt(10, 5)) - 20), 40};
    app->Display()->CheckSystemState();
    ASSERT_EQ(state.ManualOffset, -20);

    for (const bool seenBeforeTheWake : {true, false}) {
        SCOPED_TRACE(seenBeforeTheWake ? "seen before the wake" : "seen at the wake");
        app->Sleeping();
        lcd.outside = TBRIGHTNESS{DISPLAYPOLICY_AC, 100, 40};
        if (seenBeforeTheWake) {
            app->Display()->CheckSystemState();
        }
        At(11, seenBeforeTheWake ? 0 : 30);
        app->Woke();
        EXPECT_EQ(state.ManualOffset, -20);
        EXPECT_EQ(lcd.ac, Value(SlotAt(11, seenBeforeTheWake ? 0 : 30)) - 20);
    }

    lcd.outside = TBRIGHTNESS{DISPLAYPOLICY_AC, 100, 40};
    lcd.reappeared = true;
    app->Display()->CheckSystemState();
    EXPECT_EQ(state.ManualOffset, -20);
    EXPECT_EQ(lcd.ac, Value(SlotAt(11, 30)) - 20);
    EXPECT_EQ(view->positions[0], lcd.ac);

    // Awake, a change is the user's again.
    lcd.outside = TBRIGHTNESS{DISPLAYPOLICY_AC, static_cast<std::uint8_t>(Value(SlotAt(11, 30)) - 30), 40};
    app->Display()->CheckSystemState();
    EXPECT_EQ(state.ManualOffset, -30);
}

TEST_F(DaylumeDayTest, WithoutHonourManualTheProgramDoesNotWatchThePanel) {
    CreateWithDay("[Brightness]\nFadeMs=0\nHonourManual=0\n");
    lcd.outside = TBRIGHTNESS{DISPLAYPOLICY_AC, 12, 40};
    app->Display()->CheckSystemState();
    EXPECT_EQ(lcd.outsidePolls, 0);
    EXPECT_EQ(state.ManualOffset, 0);
}

// An hour-long interval: after a wake, or when Pause or Game ends, the slot running now is applied
// at once instead of at the next slot start.
TEST_F(DaylumeDayTest, AWakeOrTheEndOfAModeAppliesTheSlotRunningNow) {
    CreateWithDay("[Brightness]\nFadeMs=0\nInterval=60\n");
    state.CurveValues = {40, 50, 60, 70, 80, 90, 95};  // 07:30, 08:30, 09:30, ...
    lcd.ac = 33;
    At(9, 59);
    app->Tick();
    EXPECT_EQ(lcd.ac, 33);
    app->Woke();
    EXPECT_EQ(lcd.ac, 60);

    app->Modes().SetPauseMode(true);
    lcd.ac = 33;
    At(10, 45);
    app->Modes().SetPauseMode(false);
    EXPECT_EQ(lcd.ac, 70);

    app->Modes().SetGameMode(true);
    At(11, 40);
    app->Modes().SetGameMode(false);
    EXPECT_EQ(lcd.ac, 80);

    lcd.ac = 33;
    At(12, 40);
    screenSaver.running = true;
    app->Display()->CheckSystemState();
    screenSaver.running = false;
    app->Display()->CheckSystemState();
    EXPECT_EQ(lcd.ac, 90);
}

// A panel whose device has gone for good takes nothing back at the end: the start record stays,
// so that the next start, with the panel there again, puts back what this one found.
TEST_F(DaylumeTest, TheStartRecordStaysWhenThePanelCannotBePutBack) {
    for (const bool gone : {false, true}) {
        SCOPED_TRACE(gone ? "gone" : "there");
        QTemporaryDir runtime;
        ASSERT_TRUE(runtime.isValid());
        TDaylumeContext context = Context();
        context.StartRecordPath = runtime.filePath(QStringLiteral("daylume.start"));
        lcd.fail = false;
        app = std::make_unique<TDaylume>(context);
        view = std::make_unique<FakeView>(*app);
        app->SetView(view.get());
        app->Create();
        ASSERT_TRUE(QFile::exists(context.StartRecordPath));
        lcd.fail = gone;
        app->Destroy();
        EXPECT_EQ(QFile::exists(context.StartRecordPath), gone);
        app->SetView(nullptr);
    }
}

// A monitor that does not answer this run neither holds up its clean end nor loses what a killed
// run left for it: the record then keeps that monitor's part only, for a run that finds it.
TEST_F(DaylumeTest, AMonitorMissingThisRunKeepsWhatAKilledRunLeftForIt) {
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    const QString record = runtime.filePath(QStringLiteral("daylume.start"));
    {
        QFile file(record);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Panel=fake\nAC=40\nDC=40\nMonitor=away-1,70\n");
    }
    auto silent = std::make_shared<FakeMonitorLink::TState>();
    silent->SilentReads = 1000;
    TDaylumeContext context = Context();
    context.StartRecordPath = record;
    context.CreateMonitorLinks = [silent] {
        std::vector<std::unique_ptr<MonitorLink>> links;
        links.push_back(std::make_unique<FakeMonitorLink>(silent, QStringLiteral("silent")));
        return links;
    };
    app = std::make_unique<TDaylume>(context);
    view = std::make_unique<FakeView>(*app);
    app->SetView(view.get());
    app->Create();
    app->Destroy();
    app->SetView(nullptr);
    EXPECT_EQ(lcd.ac, 40) << "the killed run's panel value is put back";
    EXPECT_TRUE(TStartRecord(record).LeftMonitors().count(QStringLiteral("away-1")));
    EXPECT_FALSE(TStartRecord(record).Left(QStringLiteral("fake"))) << "the panel was put back";
    EXPECT_TRUE(silent->Written().empty());
}

// A monitor unplugged and plugged in again while the program runs gets back, at the end, what it
// showed when the program first found it, not what it shows when it comes back; a wake looks for
// monitors too.
TEST_F(DaylumeTest, AMonitorBackAfterItWentGetsItsFirstStartValueBack) {
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    auto link = std::make_shared<FakeMonitorLink::TState>();
    link->Value = 70;
    auto present = std::make_shared<bool>(true);
    MonitorWatch* watch = nullptr;
    TDaylumeContext context = Context();
    context.StartRecordPath = runtime.filePath(QStringLiteral("daylume.start"));
    context.CreateMonitorLinks = [link, present] {
        std::vector<std::unique_ptr<MonitorLink>> links;
        if (*present) {
            links.push_back(std::make_unique<FakeMonitorLink>(link, QStringLiteral("DEL-1"), 7));
        }
        return links;
    };
    context.CreateMonitorWatch = [&watch] {
        auto made = std::make_unique<MonitorWatch>();
        watch = made.get();
        return made;
    };
    app = std::make_unique<TDaylume>(context);
    view = std::make_unique<FakeView>(*app);
    app->SetView(view.get());
    app->Create();
    const auto rows = [this] { return app->Displays().Rows().size(); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows() == 2 && app->Displays().Rows().back().Value; }, 5000));

    *present = false;
    Q_EMIT watch->DevicesChanged();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows() == 1; }, 5000));
    link->SetByOther(30);  // what this run gave it, say
    *present = true;
    app->Woke();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows() == 2 && app->Displays().Rows().back().Value; }, 5000));
    EXPECT_EQ(app->Displays().Rows().back().Value, 30);
    app->Destroy();
    app->SetView(nullptr);
    EXPECT_EQ(link->Shown(), 70);
    EXPECT_FALSE(QFile::exists(context.StartRecordPath));
}

// A start at login ("--minimized", or the setting) waits in the tray; without a tray the window
// shows as on any start, or nothing would bring it back.
TEST_F(DaylumeTest, AMinimizedStartStaysInTheTrayOnlyWhereThereIsOne) {
    struct TCase {
        const char* Name;
        bool Argument;
        QByteArray Settings;
        bool Tray;
        bool InTray;
    };
    const std::vector<TCase> cases{
        {"PlainStart", false, "", true, false},
        {"Argument", true, "", true, true},
        {"Setting", false, "[Application]\nStartMinimized=1\n", true, true},
        {"SettingOff", false, "[Application]\nStartMinimized=0\n", true, false},
        {"ArgumentOverSettingOff", true, "[Application]\nStartMinimized=0\n", true, true},
        {"ArgumentWithoutTray", true, "", false, false},
        {"SettingWithoutTray", false, "[Application]\nStartMinimized=1\n", false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteSettingsFile(c.Settings);
        TDaylumeContext context = Context();
        context.StartMinimized = c.Argument;
        TDaylume program(context);
        FakeView window(program);
        window.tray = c.Tray;
        program.SetView(&window);
        program.Create();
        EXPECT_EQ(program.StartsInTray(), c.InTray);
        program.Destroy();
        program.SetView(nullptr);
    }
}

}  // namespace
