// The real program over days of a laptop's life: a wake from sleep, midnight, a night of sleep, and
// the brightness keys. The clock is the program's own system clock, set and moved by libfaketime
// through a file the test writes; the timers keep the real monotonic clock, as they do across a
// real sleep. logind is a stand-in on a private system bus.
#include "e2e/program_run.h"
#include "fakes/private_bus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// The stand-in location script for a month of days: every day's sunrise at 06:30, and a curve that
// names the day it was made for (slot j of day d holds 10 + d + j % 2 * 40, so the slots alternate
// between two values, and a day's curve differs from the next one's). Every call is recorded in
// "queries" as "<date> <ip> <lat> <long>".
constexpr char MonthScript[] = R"(import datetime, __main__
def QueryInfo(ip=None, lat=0.0, long=0.0, interval=5, min=15, max=85, proxy=None):
    today = datetime.date.today()
    with open("queries", "a") as f:
        f.write("%s %s %.2f %.2f\n" % (today.isoformat(), ip, lat, long))
    rows = []
    for n in range(-1, 31):
        day = today + datetime.timedelta(days=n)
        rows.append(str((day.isoformat(), "06:30:00.000000", "18:00:00.000000")))
    __main__.UpdateData(52.5, 13.4, "Testburg", rows)
    __main__.UpdateCurve([10 + today.day + j % 2 * 40 for j in range(int(11 * 60 / interval))])
)";

// Where libfaketime lies; empty when the build found none.
QString FakeTimeLibrary() {
    return QStringLiteral(DAYLUME_FAKETIME_LIBRARY);
}

class DailyLifeTest : public ProgramRunTest {
protected:
    void SetUp() override {
        if (FakeTimeLibrary().isEmpty() || !QFileInfo::exists(FakeTimeLibrary())) {
            GTEST_SKIP() << "libfaketime is not installed: the program's clock cannot be set";
        }
        ProgramRunTest::SetUp();
        WriteAll(Path("geoapi.py"), MonthScript);
        WriteAll(Path("panel"), PanelAtStart);
    }

    // A run whose system clock starts at the time the test sets with SetClock.
    QProcessEnvironment Environment(const QString& at) {
        SetClock(at);
        QProcessEnvironment environment = ProgramRunTest::Environment();
        environment.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
        environment.insert(QStringLiteral("LD_PRELOAD"), FakeTimeLibrary());
        environment.insert(QStringLiteral("FAKETIME_TIMESTAMP_FILE"), Path("faketime"));
        environment.insert(QStringLiteral("FAKETIME_NO_CACHE"), QStringLiteral("1"));
        environment.insert(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1"));
        // In the sanitizer build the address sanitizer wants to be the first library loaded; the
        // clock library loaded ahead of it only stands in for time functions it does not touch.
        const QString asan = environment.value(QStringLiteral("ASAN_OPTIONS"));
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           (asan.isEmpty() ? QString() : asan + u':') + QStringLiteral("verify_asan_link_order=0"));
        return environment;
    }

    // "2026-03-01 23:59:50": the program's clock reads this now and runs on from it.
    void SetClock(const QString& at) { WriteAll(Path("faketime"), "@" + at.toUtf8() + "\n"); }

    void WriteSettings(const QByteArray& settings) {
        ASSERT_TRUE(QDir().mkpath(Path("settings")));
        WriteAll(Path("settings/daylume.ini"), settings);
    }

    QString Queries() const { return QString::fromUtf8(ReadAll(Path("queries"))); }
    static QByteArray PanelAt(int ac) { return "ac=" + QByteArray::number(ac) + "\ndc=41\n"; }
};

// A stand-in logind on a private system bus that can tell the program the machine has woken.
class FakeLogind {
public:
    FakeLogind() {
        if (FBus.Installed() && FBus.Started()) {
            FConnection = QDBusConnection::connectToBus(FBus.Address(), QStringLiteral("logind"));
            FConnection.registerService(QStringLiteral("org.freedesktop.login1"));
        }
    }
    ~FakeLogind() { QDBusConnection::disconnectFromBus(QStringLiteral("logind")); }

    QString Why() const { return FBus.Why(); }
    bool Running() const { return FConnection.isConnected(); }
    const QString& Address() const { return FBus.Address(); }

    bool SendWake() { return SendPrepareForSleep(false); }
    bool SendSleep() { return SendPrepareForSleep(true); }

private:
    bool SendPrepareForSleep(bool sleeping) {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                         QStringLiteral("org.freedesktop.login1.Manager"),
                                                         QStringLiteral("PrepareForSleep"));
        signal << sleeping;
        return FConnection.send(signal);
    }

private:
    PrivateBus FBus;
    QDBusConnection FConnection{QString()};
};

// A machine that sleeps: hour-long slots, no fading, and a stand-in logind to tell of the wake.
class DailyLifeSleepTest : public DailyLifeTest {
protected:
    void SetUp() override {
        DailyLifeTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        if (!logind.Running()) {
            GTEST_SKIP() << qPrintable(logind.Why());
        }
        WriteSettings("[Brightness]\nInterval=60\nFadeMs=0\n");
    }

    void StartAt(QProcess& process, const QString& at) {
        QProcessEnvironment environment = Environment(at);
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), logind.Address());
        Start(process, environment);
    }

    FakeLogind logind;
};

// Three hours of sleep later the slot running now is on the panel at once, not at the next slot
// start up to an hour later.
TEST_F(DailyLifeSleepTest, AWakeAppliesTheSlotRunningNow) {
    QProcess process;
    StartAt(process, QStringLiteral("2026-03-02 09:40:00"));
    // Slots at 07:30, 08:30, ... alternate between 12 and 52: at 09:40 the third one runs.
    ASSERT_TRUE(WaitFor(process, [this] { return Panel() == PanelAt(12); }))
        << Panel().constData() << qPrintable(Log());

    SetClock(QStringLiteral("2026-03-02 12:45:00"));
    ASSERT_TRUE(logind.SendWake());
    EXPECT_TRUE(WaitFor(process, [this] { return Panel() == PanelAt(52); }))
        << Panel().constData() << qPrintable(Log());
    // A start that held the event loop (a slow lookup) may let the minute timer see the jump of the
    // clock before the wake: the wake must have been heard before the clock moves again.
    ASSERT_TRUE(WaitFor(process, [this] { return Log().contains(QStringLiteral("resumed after sleep")); }))
        << qPrintable(Log());

    // Woken in the first minute of a slot, the slot is applied once: the wake's catch-up serves that
    // minute, and the minute's tick does not apply it a second time.
    SetClock(QStringLiteral("2026-03-02 13:30:00"));
    ASSERT_TRUE(logind.SendWake());
    EXPECT_TRUE(WaitFor(process, [this] { return Panel() == PanelAt(12); }))
        << Panel().constData() << qPrintable(Log());
    EXPECT_TRUE(WaitFor(process, [this] { return Log().count(QStringLiteral("resumed after sleep")) == 2; }));
    EXPECT_EQ(Log().count(QStringLiteral("slot 6 of")), 1) << qPrintable(Log());
    EXPECT_EQ(Stop(process), 0) << qPrintable(Log());
    EXPECT_EQ(Panel(), PanelAtStart);
}

// Many laptops wake with the backlight at the firmware's value: that is not the user's hand. The
// wake applies the running slot as the curve has it, and so does every later slot.
TEST_F(DailyLifeSleepTest, ABacklightResetAcrossSleepIsNotTheUsersHand) {
    QProcess process;
    StartAt(process, QStringLiteral("2026-03-02 09:40:00"));
    ASSERT_TRUE(WaitFor(process, [this] { return Panel() == PanelAt(12); }))
        << Panel().constData() << qPrintable(Log());

    ASSERT_TRUE(logind.SendSleep());
    ASSERT_TRUE(WaitFor(process, [this] { return Log().contains(QStringLiteral("goes to sleep")); }));
    WriteAll(Path("panel"), PanelAt(100));  // the firmware, as the machine wakes
    EXPECT_TRUE(WaitFor(process, [this] { return Log().contains(QStringLiteral("changed across sleep")); }))
        << qPrintable(Log());
    SetClock(QStringLiteral("2026-03-02 12:45:00"));
    ASSERT_TRUE(logind.SendWake());
    EXPECT_TRUE(WaitFor(process, [this] { return Panel() == PanelAt(52); }))
        << Panel().constData() << qPrintable(Log());
    ASSERT_TRUE(WaitFor(process, [this] { return Log().contains(QStringLiteral("resumed after sleep")); }))
        << qPrintable(Log());
    SetClock(QStringLiteral("2026-03-02 13:29:57"));
    EXPECT_TRUE(WaitFor(process, [this] { return Panel() == PanelAt(12); }))
        << Panel().constData() << qPrintable(Log());
    EXPECT_FALSE(Log().contains(QStringLiteral("set outside the program"))) << qPrintable(Log());
    EXPECT_EQ(Stop(process), 0) << qPrintable(Log());
}

// A laptop that sleeps through the night instead of shutting down: on waking the next day the
// curve is that day's, asked for with the coordinates known, without the network.
TEST_F(DailyLifeSleepTest, ANightOfSleepBringsTheNewDaysCurve) {
    QProcess process;
    StartAt(process, QStringLiteral("2026-03-01 09:40:00"));
    ASSERT_TRUE(WaitFor(process, [this] { return Panel() == PanelAt(11); }))
        << Panel().constData() << qPrintable(Log());

    SetClock(QStringLiteral("2026-03-02 09:40:00"));
    ASSERT_TRUE(logind.SendWake());
    EXPECT_TRUE(WaitFor(process, [this] { return Panel() == PanelAt(12); }))
        << Panel().constData() << qPrintable(Log());
    EXPECT_EQ(Queries(), QStringLiteral("2026-03-01 None 0.00 0.00\n2026-03-02 local 52.50 13.40\n"));
    EXPECT_EQ(Stop(process), 0) << qPrintable(Log());
}

// The clock moves three hours forward without a word of sleep (a time-zone change on travel, a step
// of the clock, a suspend nobody announced): the next tick applies the slot running now, not only
// at the next slot's start up to an hour later.
TEST_F(DailyLifeTest, AJumpOfTheClockAppliesTheSlotRunningNow) {
    WriteSettings("[Brightness]\nInterval=60\nFadeMs=0\n");
    QProcess process;
    // The clock must move before the first tick, due at 09:41:01: a start slowed down by a loaded
    // machine still has a quarter of a minute for that.
    Start(process, Environment(QStringLiteral("2026-03-02 09:40:45")));
    // Slots at 07:30, 08:30, ... alternate between 12 and 52: at 09:40 the third one runs.
    ASSERT_TRUE(WaitFor(process, [this] { return Panel() == PanelAt(12); }))
        << Panel().constData() << qPrintable(Log());
    SetClock(QStringLiteral("2026-03-02 12:45:45"));
    EXPECT_TRUE(WaitFor(process, [this] { return Panel() == PanelAt(52); }))
        << Panel().constData() << qPrintable(Log());
    EXPECT_EQ(Stop(process), 0) << qPrintable(Log());
}

// Without any sleep: the first tick after midnight asks for the new day's curve, once.
TEST_F(DailyLifeTest, MidnightAsksForTheNewDaysCurve) {
    QProcess process;
    // The start must be over before midnight, also on a loaded machine: twenty seconds before it.
    Start(process, Environment(QStringLiteral("2026-03-01 23:59:40")));
    EXPECT_TRUE(WaitFor(
        process, [this] { return Queries().contains(QStringLiteral("2026-03-02 local")); }, 2 * WaitMs))
        << qPrintable(Queries()) << qPrintable(Log());
    EXPECT_EQ(Queries().count(u'\n'), 2) << qPrintable(Queries());
    EXPECT_EQ(Stop(process), 0) << qPrintable(Log());
}

// The brightness keys (here: another process writing the simulated panel) set the panel 20 below
// the slot; the next slot lands 20 below the curve, and the end puts back the start value.
TEST_F(DailyLifeTest, TheUsersHandShiftsTheNextSlot) {
    WriteSettings("[Brightness]\nInterval=5\nFadeMs=0\n");
    QProcess process;
    Start(process, Environment(QStringLiteral("2026-03-28 10:04:50")));
    // Five-minute slots alternating between 38 and 78: the 10:00 one (78) runs at the start, and
    // the 10:05 one (38) may already follow on a slow start.
    QByteArray first;
    ASSERT_TRUE(WaitFor(process,
                        [&] {
                            first = Panel();
                            return first == PanelAt(38) || first == PanelAt(78);
                        }))
        << Panel().constData() << qPrintable(Log());
    const bool high = first == PanelAt(78);

    WriteAll(Path("panel"), PanelAt(high ? 58 : 18));
    ASSERT_TRUE(WaitFor(process, [this] { return Log().contains(QStringLiteral("brightness set outside")); }))
        << qPrintable(Log());
    // However long that took, the clock goes to just before the 10:10 slot. The next slot, that one
    // or 10:05 when its tick came after the change, lands 20 below its curve value.
    SetClock(QStringLiteral("2026-03-28 10:09:55"));
    const QRegularExpression slotLine(QStringLiteral("slot (\\d+) of \\d+: (\\d+)%"));
    int slot = -1;
    int applied = -1;
    EXPECT_TRUE(WaitFor(
        process,
        [&] {
            const QString log = Log();
            const QRegularExpressionMatch match =
                slotLine.match(log, log.indexOf(QStringLiteral("brightness set outside")));
            if (match.hasMatch()) {
                slot = match.captured(1).toInt();
                applied = match.captured(2).toInt();
            }
            return match.hasMatch();
        },
        70000))
        << qPrintable(Log());  // a start so slow that 10:05 came first waits for the tick armed a minute ahead
    EXPECT_EQ(applied, 38 + slot % 2 * 40 - 20) << qPrintable(Log());
    EXPECT_TRUE(WaitFor(process, [&] { return Panel() == PanelAt(applied); })) << Panel().constData();
    EXPECT_EQ(Stop(process), 0) << qPrintable(Log());
    EXPECT_EQ(Panel(), PanelAtStart);
}

}  // namespace
