#include "display/ddc/ddc_monitor_link.h"

#include "display/monitor.h"
#include "fakes/display_log_capture.h"
#include "fakes/fake_ddc_api.h"

#include <QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;
using TDdcState = FakeDdcApi::TState;

// A monitor on i2c-7 whose range is 0..255, as many a monitor's is rather than 0..100.
struct DdcMonitorLinkTest : ::testing::Test {
    DdcMonitorLinkTest() { FState->Max = 255; }

    std::shared_ptr<TDdcState> FState = std::make_shared<TDdcState>();
    TDdcMonitorLink FLink{std::make_shared<FakeDdcApi>(FState), 7, QStringLiteral("DEL-A0F5-1"),
                          QStringLiteral("DELL U2720Q")};
};

TEST_F(DdcMonitorLinkTest, ReadsAndWritesInPercentOfTheMonitorsRange) {
    struct Reading {
        int raw;
        int percent;
    };
    for (const Reading r : {Reading{0, 0}, Reading{1, 0}, Reading{2, 1}, Reading{128, 50}, Reading{254, 100},
                            Reading{255, 100}, Reading{300, 100}}) {
        SCOPED_TRACE(r.raw);
        FState->Current = r.raw;
        EXPECT_EQ(FLink.Read(), r.percent);
    }
    struct Writing {
        int percent;
        int raw;
    };
    for (const Writing w : {Writing{0, 0}, Writing{1, 3}, Writing{50, 128}, Writing{99, 252}, Writing{100, 255},
                            Writing{150, 255}, Writing{-5, 0}}) {
        SCOPED_TRACE(w.percent);
        EXPECT_TRUE(FLink.Write(w.percent));
        EXPECT_EQ(FState->Shown(), w.raw);
    }
    // One open served all of them.
    EXPECT_EQ(FState->Opens, 1);
    EXPECT_EQ(FState->OpenedBuses, std::vector<int>{7});
}

TEST_F(DdcMonitorLinkTest, AWriteBeforeAnyReadLearnsTheRangeFirst) {
    EXPECT_TRUE(FLink.Write(40));
    EXPECT_EQ(FState->Reads, 1);
    EXPECT_EQ(FState->Writes, std::vector<int>{102});
    EXPECT_TRUE(FLink.Write(60));
    EXPECT_EQ(FState->Reads, 1) << "the range is read once";
}

// A call that fails drops the handle, whatever failed; the next call opens the monitor afresh and
// reaches it (a monitor unplugged and plugged in again, or back from sleep).
TEST_F(DdcMonitorLinkTest, ACallAfterAFailureOpensTheMonitorAfresh) {
    ASSERT_EQ(FLink.Read(), 20);  // 50 of 255

    FState->Vanish();
    EXPECT_FALSE(FLink.Write(30));
    EXPECT_EQ(FState->Closes, 1);
    EXPECT_TRUE(FLink.Write(30));
    EXPECT_EQ(FState->Opens, 2);

    FState->Refuses = true;
    EXPECT_FALSE(FLink.Write(40));
    FState->Refuses = false;
    EXPECT_TRUE(FLink.Write(40));
    EXPECT_EQ(FState->Opens, 3);

    FState->Vanish();
    EXPECT_EQ(FLink.Read(), std::nullopt);
    EXPECT_EQ(FLink.Read(), 40);
    EXPECT_EQ(FState->Opens, 4);
    EXPECT_EQ(FState->Writes, (std::vector<int>{77, 102}));
}

// TMonitor asks a silent monitor again every half second; the log hears of it once for each reason.
TEST_F(DdcMonitorLinkTest, AMonitorThatDoesNotAnswerIsLoggedOnceWithItsReason) {
    DisplayLogCapture log;
    FState->FailingOpens = 5;
    FState->OpenFault = QStringLiteral("/dev/i2c-7 is not open to this user (EACCES)");
    for (int retry = 0; retry < 5; ++retry) {
        EXPECT_EQ(FLink.Read(), std::nullopt);
    }
    EXPECT_EQ(FLink.Read(), 20);
    FState->FailingReads = 3;
    for (int retry = 0; retry < 3; ++retry) {
        EXPECT_EQ(FLink.Read(), std::nullopt);
    }
    EXPECT_EQ(FLink.Read(), 20);

    EXPECT_EQ(log.Count(QStringLiteral("EACCES")), 1) << log.All().toStdString();
    EXPECT_EQ(log.Count(QStringLiteral("DDCRC_READ_ALL_ZERO")), 1) << log.All().toStdString();
    EXPECT_EQ(log.Count(QStringLiteral("DELL U2720Q on i2c-7")), 2) << log.All().toStdString();
}

TEST_F(DdcMonitorLinkTest, AMonitorWithoutARangeGivesAndTakesNothing) {
    FState->Max = 0;
    EXPECT_EQ(FLink.Read(), std::nullopt);
    EXPECT_FALSE(FLink.Write(50));
    EXPECT_TRUE(FState->Writes.empty());
}

// The link under the monitor that drives it: slow calls, and a monitor that cannot be opened for
// its first tries, then answers with its brightness and takes the values asked for.
TEST_F(DdcMonitorLinkTest, AMonitorThatWakesLateIsDrivenOnceItAnswers) {
    {
        const std::lock_guard lock(FState->Lock);
        FState->CallTime = 30ms;
        FState->FailingOpens = 2;
        FState->Current = 191;
    }
    TMonitor monitor(std::make_unique<TDdcMonitorLink>(std::make_shared<FakeDdcApi>(FState), 9,
                                                       QStringLiteral("DEL-A0F5-2"), QStringLiteral("DELL P2419H")));
    QSignalSpy opened(&monitor, &TMonitor::Opened);
    ASSERT_TRUE(opened.wait(5000));
    EXPECT_EQ(opened.first().first().toInt(), 75);
    monitor.Set(100);
    EXPECT_TRUE(QTest::qWaitFor([&] { return FState->Shown() == 255; }, 5000));
}

}  // namespace
