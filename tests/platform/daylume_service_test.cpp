#include "platform/daylume_service.h"

#include "platform/command_line.h"
#include "platform/single_instance.h"

#include "daylume_interface.h"
#include "fakes/private_bus_test.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusPendingReply>
#include <QTest>

#include <gtest/gtest.h>

#include <future>
#include <vector>

namespace {

constexpr int WaitMs = 5000;

// A session bus of the test's own: the running program's connection, with its object on it, and a
// second one for whoever calls it.
class DaylumeServiceTest : public PrivateBusTest {
protected:
    void SetUpOnBus() override {
        FRunningBus = Connect(QStringLiteral("running"));
        FCallerBus = Connect(QStringLiteral("caller"));
        ASSERT_TRUE(FRunningBus.isConnected());
        ASSERT_TRUE(FCallerBus.isConnected());
        FService = std::make_unique<TDaylumeService>([this] { ++FShown; }, [this](int id) { FActions.push_back(id); });
    }

    void TearDownOnBus() override { FService.reset(); }

    // Waits for the answer with the event loop running, as the object answers from this thread.
    static QDBusPendingReply<> Answer(QDBusPendingReply<> pending) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return pending.isFinished(); }, WaitMs));
        return pending;
    }

    QDBusConnection FRunningBus{QString()};
    QDBusConnection FCallerBus{QString()};
    std::unique_ptr<TDaylumeService> FService;
    int FShown = 0;
    std::vector<int> FActions;
};

TEST_F(DaylumeServiceTest, AnswersAtOnceAndRunsTheWorkFromTheEventLoop) {
    ASSERT_TRUE(FService->Export(FRunningBus));
    TDaylumeInterface running(FRunningBus.baseService(), TDaylumeService::ObjectPath, FCallerBus);

    for (int id : {TDaylumeService::ActionConsole, TDaylumeService::ActionExit}) {
        const QDBusPendingReply<> reply = Answer(running.Action(id));
        EXPECT_FALSE(reply.isError()) << reply.error().message().toStdString();
    }
    EXPECT_FALSE(Answer(running.Show()).isError());
    EXPECT_TRUE(QTest::qWaitFor([&] { return FShown == 1; }, WaitMs));
    EXPECT_EQ(FActions, std::vector<int>({0, 3}));

    // The work waits for the event loop, whoever calls.
    FService->Action(TDaylumeService::ActionGame);
    EXPECT_EQ(FActions.size(), 2u);
    EXPECT_TRUE(QTest::qWaitFor([&] { return FActions.size() == 3; }, WaitMs));
    EXPECT_EQ(FActions.back(), 2);
}

TEST_F(DaylumeServiceTest, RefusesActionsThatDoNotExist) {
    ASSERT_TRUE(FService->Export(FRunningBus));
    TDaylumeInterface running(FRunningBus.baseService(), TDaylumeService::ObjectPath, FCallerBus);
    const QString invalidArgs = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");

    for (int id : {-1, 4}) {
        EXPECT_EQ(Answer(running.Action(id)).error().name(), invalidArgs) << id;
    }

    QCoreApplication::processEvents();
    EXPECT_TRUE(FActions.empty());
}

TEST_F(DaylumeServiceTest, ALaterStartHandsItsActionOrAShowToTheOneThatClaimedTheSession) {
    ASSERT_EQ(ClaimInstance(FRunningBus, std::nullopt), TInstanceClaim::Claimed);
    // Between the claim and the object's export a later start finds nobody to answer.
    EXPECT_EQ(ClaimInstance(FCallerBus, std::nullopt), TInstanceClaim::NoAnswer);
    ASSERT_TRUE(FService->Export(FRunningBus));

    // The later start waits for its answer, which this thread's event loop gives.
    const auto later = [this](std::optional<int> action, bool minimized = false) {
        std::future<TInstanceClaim> claim = std::async(
            std::launch::async, [this, action, minimized] { return ClaimInstance(FCallerBus, action, minimized); });
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return claim.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, WaitMs));
        return claim.get();
    };
    EXPECT_EQ(later(TDaylumeService::ActionPause), TInstanceClaim::HandedOver);
    EXPECT_EQ(later(std::nullopt), TInstanceClaim::HandedOver);
    EXPECT_TRUE(QTest::qWaitFor([&] { return FShown == 1; }, WaitMs));
    EXPECT_EQ(FActions, std::vector<int>({1}));

    // A start at login leaves the window alone; its action, if it has one, still runs. The caller's
    // calls arrive in order, so a Show sent by the first would be counted before the action is.
    EXPECT_EQ(later(std::nullopt, true), TInstanceClaim::HandedOver);
    EXPECT_EQ(later(TDaylumeService::ActionGame, true), TInstanceClaim::HandedOver);
    EXPECT_TRUE(QTest::qWaitFor([&] { return FActions.size() == 2; }, WaitMs));
    EXPECT_EQ(FActions, std::vector<int>({1, 2}));
    EXPECT_EQ(FShown, 1);
    EXPECT_EQ(FRunningBus.interface()->serviceOwner(TDaylumeService::ServiceName).value(), FRunningBus.baseService());

    const QDBusConnection none(QStringLiteral("daylume-no-bus"));
    QDBusConnection noBus(none);
    EXPECT_EQ(ClaimInstance(noBus, TDaylumeService::ActionExit), TInstanceClaim::Claimed);
}

// The command line: the desktop actions and the login start run; help and version print and end
// with 0; a mistake prints itself and the usage and ends with 2. Words that are not options are the
// location script's.
TEST(CommandLineTest, RunsPrintsOrRefuses) {
    struct TCase {
        QStringList Arguments;
        std::optional<int> Action;
        bool Minimized;
        std::optional<int> ExitCode;
        const char* Output;  // a part of what is printed
    };
    const std::vector<TCase> cases{
        {{}, std::nullopt, false, std::nullopt, ""},
        {{QStringLiteral("--action=console")}, 0, false, std::nullopt, ""},
        {{QStringLiteral("--action=pause")}, 1, false, std::nullopt, ""},
        {{QStringLiteral("--action"), QStringLiteral("game")}, 2, false, std::nullopt, ""},
        {{QStringLiteral("--action=exit")}, 3, false, std::nullopt, ""},
        {{QStringLiteral("--minimized")}, std::nullopt, true, std::nullopt, ""},
        {{QStringLiteral("--minimized"), QStringLiteral("--action=pause")}, 1, true, std::nullopt, ""},
        {{QStringLiteral("some"), QStringLiteral("words")}, std::nullopt, false, std::nullopt, ""},
        {{QStringLiteral("--help")}, std::nullopt, false, 0, "--minimized"},
        {{QStringLiteral("-h")}, std::nullopt, false, 0, "--action <name>"},
        {{QStringLiteral("--help-all")}, std::nullopt, false, 0, "Usage:"},
        {{QStringLiteral("--version")}, std::nullopt, false, 0, "daylume 1.2.3\n"},
        {{QStringLiteral("-x")}, std::nullopt, false, 2, "Unknown option 'x'"},
        {{QStringLiteral("--unknown"), QStringLiteral("--minimized")}, std::nullopt, false, 2, "Usage:"},
        {{QStringLiteral("--action=bogus")}, std::nullopt, false, 2, "unknown action \"bogus\""},
        {{QStringLiteral("--action=Pause")}, std::nullopt, false, 2, "console, pause, game, exit"},
        {{QStringLiteral("--action=")}, std::nullopt, false, 2, "unknown action"},
        {{QStringLiteral("--action")}, std::nullopt, false, 2, "Missing value"},
        {{QStringLiteral("--action=pause"), QStringLiteral("--action=game")}, std::nullopt, false, 2, "only one"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Arguments.join(u' ').toStdString());
        const TCommandLine line =
            ParseCommandLine(QStringList{QStringLiteral("daylume")} + c.Arguments, QStringLiteral("1.2.3"));
        EXPECT_EQ(line.ExitCode, c.ExitCode) << line.Output.toStdString();
        EXPECT_TRUE(line.Output.contains(QString::fromUtf8(c.Output))) << line.Output.toStdString();
        if (!c.ExitCode) {
            EXPECT_EQ(line.Action, c.Action);
            EXPECT_EQ(line.Minimized, c.Minimized);
        }
    }
}

}  // namespace
