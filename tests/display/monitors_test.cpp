#include "display/monitors.h"

#include "display/sysfs/sysfs_monitor_link.h"
#include "fakes/fake_edid.h"
#include "fakes/fake_monitor_link.h"
#include "fakes/fake_sysfs.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace {

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

using namespace std::chrono_literals;
using TLinkState = FakeMonitorLink::TState;

// Runs the event loop until condition holds or five seconds have passed; returns condition.
bool Eventually(const std::function<bool()>& condition) {
    return QTest::qWaitFor(condition, 5000);
}

std::unique_ptr<MonitorLink> LinkOf(const std::shared_ptr<TLinkState>& state, const char* id, int bus = -1) {
    return std::make_unique<FakeMonitorLink>(state, QString::fromUtf8(id), bus);
}

template <typename... T>
std::vector<std::unique_ptr<MonitorLink>> LinksOf(T... link) {
    std::vector<std::unique_ptr<MonitorLink>> links;
    (links.push_back(std::move(link)), ...);
    return links;
}

// A slow monitor never holds up the caller: of the values asked for while a write is on its way
// only the latest is written, a value it has taken is not written again, and the end gives it the
// value it had at start.
TEST(MonitorTest, WritesTheLatestValueOnlyAndNeverTheSameTwice) {
    auto link = std::make_shared<TLinkState>();
    link->Value = 70;
    TMonitor monitor(std::make_unique<FakeMonitorLink>(link, QStringLiteral("DEL-A0F5-1")));
    QSignalSpy opened(&monitor, &TMonitor::Opened);
    ASSERT_TRUE(opened.wait(5000));
    EXPECT_EQ(opened.first().first().toInt(), 70);
    EXPECT_EQ(monitor.StartValue(), 70);

    link->Hold();  // the first write hangs on the link; the caller goes on
    monitor.Set(10);
    ASSERT_TRUE(Eventually([&] { return link->Written().size() == 1; }));
    for (int value : {20, 30, 40}) {
        monitor.Set(value);
    }
    link->Release();
    ASSERT_TRUE(Eventually([&] { return link->Shown() == 40; }));
    EXPECT_EQ(link->Written(), (std::vector<int>{10, 40}));
    monitor.Set(40);
    monitor.Set(140);  // clamped: 100
    ASSERT_TRUE(Eventually([&] { return link->Shown() == 100; }));
    monitor.Set(100);
    QTest::qWait(300);
    EXPECT_EQ(link->Written(), (std::vector<int>{10, 40, 100})) << "a value taken already was written again";

    EXPECT_TRUE(monitor.PutBack(2s));
    EXPECT_EQ(link->Shown(), 70);
}

// The end does not wait for ever on a link that hangs: the put-back is given up, and the call
// that comes back later reaches nothing that has gone.
TEST(MonitorTest, ALinkThatHangsAtTheEndIsLeftBehind) {
    auto link = std::make_shared<TLinkState>();
    {
        TMonitor monitor(std::make_unique<FakeMonitorLink>(link, QStringLiteral("hangs")));
        QSignalSpy opened(&monitor, &TMonitor::Opened);
        ASSERT_TRUE(opened.wait(5000));
        monitor.Set(20);
        ASSERT_TRUE(Eventually([&] { return link->Shown() == 20; }));
        link->Hold();
        EXPECT_FALSE(monitor.PutBack(200ms));
    }
    link->Release();
    ASSERT_TRUE(Eventually([&] { return link->Shown() == 50; }));
    QTest::qWait(100);  // the late call reports to nobody
}

// A value asked for before the monitor answered is not written when the end comes first: the
// monitor shows what it showed.
TEST(MonitorTest, TheEndBeforeTheFirstAnswerWritesNothing) {
    auto link = std::make_shared<TLinkState>();
    link->SilentReads = 1;
    link->Value = 60;
    TMonitor monitor(std::make_unique<FakeMonitorLink>(link, QStringLiteral("late")));
    monitor.Set(40);
    EXPECT_FALSE(monitor.PutBack(5s));
    QTest::qWait(700);  // past the second read it would have made
    EXPECT_TRUE(link->Written().empty());
    EXPECT_EQ(link->Shown(), 60);
}

// A monitor waking up stays silent for a while: it is asked again until it answers, and what was
// asked for meanwhile reaches it then. One that never answers is left alone, also at the end.
TEST(MonitorTest, AMonitorThatAnswersLateGetsWhatWasAskedMeanwhile) {
    auto late = std::make_shared<TLinkState>();
    late->SilentReads = 3;
    late->Value = 60;
    TMonitor monitor(std::make_unique<FakeMonitorLink>(late, QStringLiteral("late")));
    monitor.Set(25);
    QSignalSpy opened(&monitor, &TMonitor::Opened);
    ASSERT_TRUE(opened.wait(5000));
    EXPECT_EQ(monitor.StartValue(), 60);
    ASSERT_TRUE(Eventually([&] { return late->Shown() == 25; }));
    EXPECT_TRUE(monitor.PutBack(2s));
    EXPECT_EQ(late->Shown(), 60);

    auto silent = std::make_shared<TLinkState>();
    silent->SilentReads = 1000;
    TMonitor never(std::make_unique<FakeMonitorLink>(silent, QStringLiteral("never")));
    never.Set(30);
    EXPECT_FALSE(never.PutBack(200ms));
    EXPECT_TRUE(silent->Written().empty());
}

// After a wake a monitor takes nothing for a while: the value is tried again until it takes it,
// without anything asking again; and a new value gets the whole time again, however long the
// monitor took nothing before.
TEST(MonitorTest, AValueNotTakenIsTriedAgainUntilTheMonitorTakesIt) {
    auto link = std::make_shared<TLinkState>();
    TMonitor monitor(std::make_unique<FakeMonitorLink>(link, QStringLiteral("waking")), nullptr, 2s);
    QSignalSpy opened(&monitor, &TMonitor::Opened);
    ASSERT_TRUE(opened.wait(5000));
    {
        const std::lock_guard lock(link->Lock);
        link->RefusedWrites = 2;
    }
    monitor.Set(35);
    ASSERT_TRUE(Eventually([&] { return link->Shown() == 35; }));
    EXPECT_EQ(link->Written(), (std::vector<int>{35, 35, 35}));
    ASSERT_TRUE(Eventually([&] { return monitor.Answering(); }));

    {
        const std::lock_guard lock(link->Lock);
        link->RefusedWrites = 1000;
    }
    monitor.Set(60);
    QTest::qWait(2500);  // longer than it is given: it is tried no more
    {
        const std::lock_guard lock(link->Lock);
        link->RefusedWrites = 1;
    }
    monitor.Set(70);
    ASSERT_TRUE(Eventually([&] { return link->Shown() == 70; }));
}

// A monitor that stops taking writes is said once, and the end reports that it did not get its
// start value back.
TEST(MonitorTest, AMonitorThatRefusesIsSaidOnceAndNotPutBack) {
    auto link = std::make_shared<TLinkState>();
    TMonitor monitor(std::make_unique<FakeMonitorLink>(link, QStringLiteral("refuses")));
    QSignalSpy silent(&monitor, &TMonitor::Silent);
    monitor.Set(20);
    ASSERT_TRUE(Eventually([&] { return link->Shown() == 20; }));
    {
        const std::lock_guard lock(link->Lock);
        link->Refuses = true;
    }
    monitor.Set(30);
    ASSERT_TRUE(Eventually([&] { return silent.count() == 1; }));
    monitor.Set(40);
    QTest::qWait(200);
    EXPECT_EQ(silent.count(), 1);
    EXPECT_FALSE(monitor.Answering());
    EXPECT_FALSE(monitor.PutBack(2s));
    EXPECT_EQ(link->Shown(), 20);
}

// What each monitor gets: the curve shifted by its own offset, within 0..100; nothing for one that
// does not follow; the lower limit, shifted alike, while the screen saver runs, and the curve again
// after. A second link to a monitor on the same i2c bus is not used.
TEST(MonitorsTest, EachMonitorGetsTheCurveShiftedByItsOwnOffset) {
    TAppState state;
    state.Monitors[QStringLiteral("bright")] = {-20, true};
    state.Monitors[QStringLiteral("off")] = {0, false};
    TMonitors monitors(state);
    auto bright = std::make_shared<TLinkState>();
    auto plain = std::make_shared<TLinkState>();
    auto off = std::make_shared<TLinkState>();
    auto twice = std::make_shared<TLinkState>();
    ASSERT_TRUE(monitors.Add(LinkOf(bright, "bright", 7)));
    ASSERT_TRUE(monitors.Add(LinkOf(plain, "plain", 8)));
    ASSERT_TRUE(monitors.Add(LinkOf(off, "off")));
    EXPECT_FALSE(monitors.Add(LinkOf(twice, "twice", 7)));
    EXPECT_EQ(monitors.List().size(), 3u);

    monitors.Follow(10);
    ASSERT_TRUE(Eventually([&] { return bright->Shown() == 0 && plain->Shown() == 10; }));
    monitors.Follow(90);
    ASSERT_TRUE(Eventually([&] { return bright->Shown() == 70 && plain->Shown() == 90; }));
    monitors.SetDimmed(true, 25);
    ASSERT_TRUE(Eventually([&] { return bright->Shown() == 5 && plain->Shown() == 25; }));
    monitors.Follow(60);  // the curve moves on under the screen saver
    QTest::qWait(100);
    EXPECT_EQ(plain->Shown(), 25);
    monitors.SetDimmed(false, 25);
    ASSERT_TRUE(Eventually([&] { return bright->Shown() == 40 && plain->Shown() == 60; }));

    state.Monitors[QStringLiteral("plain")] = {15, true};
    monitors.SettingChanged();
    ASSERT_TRUE(Eventually([&] { return plain->Shown() == 75; }));

    EXPECT_TRUE(monitors.PutBack(2s));
    EXPECT_EQ(bright->Shown(), 50);
    EXPECT_EQ(plain->Shown(), 50);
    EXPECT_TRUE(off->Written().empty());
    EXPECT_TRUE(twice->Written().empty());
    EXPECT_EQ(twice->Reads, 0);
}

// As the curve moves by single points, a monitor is written every second point only, and exactly
// where the curve reaches a limit (the night's lower one above all); a dimmed screen and a changed
// setting get their value exactly.
TEST(MonitorsTest, TheCurvesSinglePointStepsAreWrittenInPairs) {
    TAppState state;
    state.BrightnessMin = 15;
    state.BrightnessMax = 85;
    TMonitors monitors(state);
    auto link = std::make_shared<TLinkState>();
    monitors.Refresh(LinksOf(LinkOf(link, "m")));
    ASSERT_TRUE(Eventually([&] { return monitors.List().front()->StartValue().has_value(); }));
    for (const int value : {20, 19, 18, 17, 16, 15, 15, 16, 17, 18, 84, 85}) {
        monitors.Follow(static_cast<std::uint8_t>(value));
        ASSERT_TRUE(Eventually([&] { return monitors.List().front()->Asked() == link->Shown(); }));
    }
    EXPECT_EQ(link->Written(), (std::vector<int>{20, 18, 16, 15, 17, 84, 85}));
    monitors.Follow(50);
    monitors.SetDimmed(true, 51);
    ASSERT_TRUE(Eventually([&] { return link->Shown() == 51; }));
    EXPECT_TRUE(monitors.PutBack(2s));
}

// Monitors take their values back at the end all at once, and a monitor that answered for the
// first time gets settings of its own. One that never answered does not count against the end.
TEST(MonitorsTest, TheEndPutsEveryMonitorBackAtOnce) {
    TAppState state;
    TMonitors monitors(state);
    QSignalSpy added(&monitors, &TMonitors::SettingsChanged);
    auto one = std::make_shared<TLinkState>();
    auto two = std::make_shared<TLinkState>();
    auto silent = std::make_shared<TLinkState>();
    silent->SilentReads = 1000;
    monitors.Add(LinkOf(one, "one"));
    monitors.Add(LinkOf(two, "two"));
    monitors.Add(LinkOf(silent, "silent"));
    ASSERT_TRUE(Eventually([&] { return added.count() == 2; }));
    EXPECT_EQ(state.Monitors.count(QStringLiteral("one")), 1u);
    monitors.Follow(80);
    ASSERT_TRUE(Eventually([&] { return one->Shown() == 80 && two->Shown() == 80; }));

    // Both writes are on their way at once while the links hold them.
    one->Hold();
    two->Hold();
    for (const auto& monitor : monitors.List()) {
        monitor->BeginPutBack();
    }
    EXPECT_TRUE(Eventually([&] { return one->Written().size() == 2 && two->Written().size() == 2; }));
    one->Release();
    two->Release();
    for (const auto& monitor : monitors.List()) {
        monitor->FinishPutBack(2s);
    }
    EXPECT_EQ(one->Shown(), 50);
    EXPECT_EQ(two->Shown(), 50);

    TMonitors again(state);
    again.Add(LinkOf(one, "one"));
    again.Add(LinkOf(silent, "silent"));
    ASSERT_TRUE(Eventually([&] { return again.List().front()->StartValue().has_value(); }));
    again.Follow(30);
    ASSERT_TRUE(Eventually([&] { return one->Shown() == 30; }));
    EXPECT_TRUE(again.PutBack(2s)) << "the silent monitor counted against the end";
    EXPECT_EQ(one->Shown(), 50);
}

// Monitors come and go while the program runs: one whose link is no longer found is let go and
// written to no more, one found again is driven again, one driven already keeps its link, and one
// that gave no answer at start is asked again when it is found again (after a wake, a plug).
TEST(MonitorsTest, MonitorsComeAndGoAndASilentOneIsAskedAgain) {
    TAppState state;
    TMonitors monitors(state, nullptr, 300ms);
    auto stays = std::make_shared<TLinkState>();
    auto goes = std::make_shared<TLinkState>();
    auto late = std::make_shared<TLinkState>();
    late->SilentReads = 1000;
    monitors.Refresh(LinksOf(LinkOf(stays, "stays", 7), LinkOf(goes, "goes", 8), LinkOf(late, "late", 9)));
    monitors.Follow(40);
    ASSERT_TRUE(Eventually([&] { return stays->Shown() == 40 && goes->Shown() == 40; }));
    ASSERT_TRUE(Eventually([&] { return monitors.List().back()->GaveUp(); }));
    const TMonitor* kept = monitors.List().front().get();

    QSignalSpy changed(&monitors, &TMonitors::Changed);
    late->SilentReads = 0;
    monitors.Refresh(LinksOf(LinkOf(stays, "stays", 7), LinkOf(late, "late", 9)));
    EXPECT_GE(changed.count(), 1);
    ASSERT_EQ(monitors.List().size(), 2u);
    EXPECT_EQ(monitors.List().front().get(), kept) << "a monitor driven already was opened again";
    monitors.Follow(60);
    ASSERT_TRUE(Eventually([&] { return stays->Shown() == 60 && late->Shown() == 60; }));
    QTest::qWait(100);
    EXPECT_EQ(goes->Shown(), 40) << "a monitor that went was still written to";
    EXPECT_EQ(stays->Reads, 1);

    monitors.Refresh(LinksOf(LinkOf(stays, "stays", 7), LinkOf(late, "late", 9), LinkOf(goes, "goes", 8)));
    ASSERT_TRUE(Eventually([&] { return goes->Shown() == 60; }));
    EXPECT_TRUE(monitors.PutBack(2s));
    EXPECT_EQ(stays->Shown(), 50);
}

// What another program sets a following monitor to becomes its offset to the curve (and its
// settings are written); a monitor that does not follow, or one dimmed with the screen, keeps its
// offset. What the monitor shows from our own write is nobody else's doing.
TEST(MonitorsTest, AMonitorSetByAnotherProgramKeepsThatAsItsOffset) {
    TAppState state;
    state.Monitors[QStringLiteral("off")] = {5, false};
    TMonitors monitors(state);
    auto follows = std::make_shared<TLinkState>();
    auto off = std::make_shared<TLinkState>();
    monitors.Refresh(
        LinksOf(std::make_unique<FakeMonitorLink>(follows, QStringLiteral("follows"), 7, QStringLiteral("ddcci7")),
                std::make_unique<FakeMonitorLink>(off, QStringLiteral("off"), 8, QStringLiteral("ddcci8"))));
    monitors.Follow(60);
    ASSERT_TRUE(Eventually([&] { return follows->Shown() == 60 && state.Monitors.count(QStringLiteral("follows")); }));
    QSignalSpy settings(&monitors, &TMonitors::SettingsChanged);

    monitors.Recheck(QStringLiteral("ddcci7"));  // the kernel tells of our own write
    QTest::qWait(200);
    EXPECT_EQ(settings.count(), 0);

    follows->SetByOther(85);
    off->SetByOther(20);
    monitors.Recheck(QStringLiteral("ddcci7"));
    monitors.Recheck(QStringLiteral("ddcci8"));
    ASSERT_TRUE(Eventually([&] { return settings.count() == 1; }));
    EXPECT_EQ(state.Monitors[QStringLiteral("follows")].Offset, 25);
    QTest::qWait(100);
    EXPECT_EQ(state.Monitors[QStringLiteral("off")].Offset, 5);
    EXPECT_EQ(monitors.List().back()->Shown(), 20);
    EXPECT_EQ(follows->Written(), (std::vector<int>{60})) << "the value set elsewhere was overwritten";

    monitors.Follow(70);
    ASSERT_TRUE(Eventually([&] { return follows->Shown() == 95; }));

    monitors.SetDimmed(true, 10);
    ASSERT_TRUE(Eventually([&] { return follows->Shown() == 35; }));
    follows->SetByOther(50);
    monitors.Recheck(QString());
    QTest::qWait(200);
    EXPECT_EQ(state.Monitors[QStringLiteral("follows")].Offset, 25);
    EXPECT_TRUE(monitors.PutBack(2s));
}

// The ddcci driver's backlight of a monitor on i2c-7: its id and name come from the EDID of the
// connector on that bus, or are the device's name without one; it reads and writes in percent of
// its own range.
TEST(SysfsMonitorLinkTest, KnowsItsMonitorFromTheConnectorOnItsBus) {
    FakeSysfs sysfs;
    const FakeSysfs::TAttributes attributes{{"type", "raw"}, {"max_brightness", "200"}, {"brightness", "150"}};
    sysfs.AddBacklightUnder("pci0000:00/0000:00:02.0/i2c-7/7-0037/ddcci7", "ddcci7", attributes);
    const QString device = sysfs.BacklightDevice("ddcci7");
    const QString resolved = QFileInfo(device).canonicalFilePath();
    {
        TSysfsMonitorLink link(device, resolved, sysfs.Root());
        EXPECT_EQ(link.Id(), u"ddcci7");
        EXPECT_EQ(link.Name(), u"ddcci7");
    }
    sysfs.AddConnector("card0-DP-1");
    sysfs.LinkDdc("card0-DP-1", 7);
    FakeSysfs::SetBinaryAttribute(
        sysfs.Connector("card0-DP-1"), "edid",
        Edid({.descriptors = {Timing, TextDescriptor(0xFF, "ABC1234"), TextDescriptor(0xFC, "DELL U2720Q")}}));
    TSysfsMonitorLink link(device, resolved, sysfs.Root());
    EXPECT_EQ(link.Id(), u"DEL-A0F5-ABC1234");
    EXPECT_EQ(link.Name(), u"DELL U2720Q");
    EXPECT_EQ(link.I2cBus(), 7);
    EXPECT_EQ(link.Read(), 75);
    EXPECT_TRUE(link.Write(30));
    EXPECT_EQ(ReadFile(device + QStringLiteral("/brightness")), "60\n");
    EXPECT_EQ(TSysfsMonitorLink::BusOf(QStringLiteral("/sys/devices/pci0000:00/0000:00:02.0/backlight/acpi_video0")),
              -1);
}

}  // namespace
