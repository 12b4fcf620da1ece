#include "platform/session_activity.h"

#include "fakes/fake_logind.h"
#include "fakes/log_capture.h"
#include "fakes/private_bus_test.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr int WaitMs = 5000;

uint OwnPid() {
    return static_cast<uint>(QCoreApplication::applicationPid());
}

std::vector<bool> Flags(const QSignalSpy& spy) {
    std::vector<bool> flags;
    for (const QList<QVariant>& told : spy) {
        flags.push_back(told.at(0).toBool());
    }
    return flags;
}

// On a bus of the test's own: one connection for the program, one for the stand-in logind.
class SessionActivityTest : public PrivateBusTest {
protected:
    void SetUpOnBus() override {
        FLogindBus = Connect(QStringLiteral("logind"));
        FBus = Connect(QStringLiteral("daylume"));
        ASSERT_TRUE(FBus.isConnected());
    }

    void TearDownOnBus() override { FLogind.Leave(); }

    void Serve() { ASSERT_TRUE(FLogind.Serve(FLogindBus)); }

    // Three rounds: the longest chain is by process id, "auto", and Active.
    bool Settle(const QList<QDBusConnection>& parties) {
        return PrivateBusTest::Settle(FBus, parties, FakeLogind::RootPath, 3);
    }
    bool Settle() { return Settle({FLogindBus}); }

    FakeLogind FLogind;
    QDBusConnection FLogindBus{QString()};
    QDBusConnection FBus{QString()};
};

// How the session is found and what it counts as at start, for each way logind can answer. The
// calls name the program's own process as "<pid>".
struct StartCase {
    const char* Name = "";
    bool Connected = true;
    bool Served = true;
    std::optional<bool> OwnSession = std::nullopt;    // the process's own session, active or not
    std::optional<bool> UsersSession = std::nullopt;  // the user's graphical session, for "auto"
    bool Active = true;
    QStringList Calls = {};
    QString Why = {};  // the one line that says why the session counts as active
};

void PrintTo(const StartCase& row, std::ostream* os) {
    *os << row.Name;
}

class SessionActivityStartTest : public SessionActivityTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(SessionActivityStartTest, FindsTheSessionOrCountsItActive) {
    const StartCase& row = GetParam();
    // Another user's session is on the seat as well; its processes are not the program's.
    FLogind.AddSession(QStringLiteral("c7"), true, {OwnPid() + 1});
    if (row.OwnSession) {
        FLogind.AddSession(QStringLiteral("c1"), *row.OwnSession, {OwnPid()});
    }
    if (row.UsersSession) {
        FLogind.AddSession(QStringLiteral("_32"), *row.UsersSession, {}, true);
    }
    if (row.Served) {
        Serve();
    }
    LogCapture log("daylume.session");
    const QDBusConnection bus = row.Connected ? FBus : QDBusConnection(QStringLiteral("session-activity-test-no-bus"));
    TSessionActivity session(bus);
    QSignalSpy changes(&session, &TSessionActivity::ActiveChanged);
    if (row.Connected) {
        ASSERT_TRUE(row.Served ? Settle() : Settle({}));
    }
    EXPECT_EQ(session.Active(), row.Active);
    EXPECT_EQ(Flags(changes), row.Active ? std::vector<bool>{} : std::vector<bool>{false});
    QStringList calls = FLogind.Calls();
    calls.replaceInStrings(QString::number(OwnPid()), QStringLiteral("<pid>"));
    EXPECT_EQ(calls, row.Calls);
    const QString counted = QStringLiteral("counts as active");
    if (row.Why.isEmpty()) {
        EXPECT_EQ(log.Count(counted), 0) << log.All().toStdString();
    } else {
        EXPECT_EQ(log.Count(counted), 1) << log.All().toStdString();
        EXPECT_EQ(log.Count(row.Why), 1) << log.All().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, SessionActivityStartTest,
    ::testing::Values(
        StartCase{.Name = "ActiveSession",
                  .OwnSession = true,
                  .Calls = {QStringLiteral("GetSessionByPID <pid>"), QStringLiteral("Get c1 Active")}},
        StartCase{.Name = "InactiveSession",
                  .OwnSession = false,
                  .Active = false,
                  .Calls = {QStringLiteral("GetSessionByPID <pid>"), QStringLiteral("Get c1 Active")}},
        StartCase{.Name = "OutsideASessionTheUsersCounts",
                  .UsersSession = false,
                  .Active = false,
                  .Calls = {QStringLiteral("GetSessionByPID <pid>"), QStringLiteral("GetSession auto"),
                            QStringLiteral("Get _32 Active")}},
        StartCase{.Name = "NoSessionAtAll",
                  .Calls = {QStringLiteral("GetSessionByPID <pid>"), QStringLiteral("GetSession auto")},
                  .Why = QStringLiteral("org.freedesktop.login1.NoSuchSession")},
        StartCase{.Name = "NoLogind", .Served = false, .Why = QStringLiteral("no logind on the system bus")},
        StartCase{.Name = "NoBus", .Connected = false, .Served = false, .Why = QStringLiteral("no system bus")}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return std::string(info.param.Name); });

// The user leaves for another session and comes back; logind may tell the change with its value or
// only say that it changed.
TEST_F(SessionActivityTest, BecomesInactiveAndActiveAgain) {
    FLogind.AddSession(QStringLiteral("c1"), true, {OwnPid()});
    Serve();
    TSessionActivity session(FBus);
    QSignalSpy changes(&session, &TSessionActivity::ActiveChanged);
    ASSERT_TRUE(Settle());
    FLogind.SetActive(QStringLiteral("c1"), false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes.count() == 1; }, WaitMs));
    EXPECT_FALSE(session.Active());
    FLogind.SetActive(QStringLiteral("c1"), true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes.count() == 2; }, WaitMs));
    FLogind.SetActive(QStringLiteral("c1"), false, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes.count() == 3; }, WaitMs));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Flags(changes), (std::vector<bool>{false, true, false}));
    EXPECT_FALSE(session.Active());
}

// Another program tells the session inactive, to everyone and to the program alone; logind itself
// tells of another session. None of it is this session's.
TEST_F(SessionActivityTest, SignalsFromAnotherConnectionOrSessionAreIgnored) {
    FLogind.AddSession(QStringLiteral("c1"), true, {OwnPid()});
    FLogind.AddSession(QStringLiteral("c7"), true, {OwnPid() + 1});
    Serve();
    QDBusConnection forgerBus = Connect(QStringLiteral("forger"));
    FakeLogind forger;
    forger.AddSession(QStringLiteral("c1"), true);
    ASSERT_TRUE(forger.Serve(forgerBus, false));
    TSessionActivity session(FBus);
    QSignalSpy changes(&session, &TSessionActivity::ActiveChanged);
    ASSERT_TRUE(Settle());

    forger.SetActive(QStringLiteral("c1"), false);
    forger.SetActive(QStringLiteral("c1"), false, false, FBus.baseService());
    FLogind.SetActive(QStringLiteral("c7"), false);
    ASSERT_TRUE(Settle({forgerBus, FLogindBus}));
    EXPECT_EQ(changes.count(), 0);
    EXPECT_TRUE(session.Active());
    forger.Leave();
}

// logind restarts: while it is gone the session counts as active; then the session is looked up
// again and followed through the new owner.
TEST_F(SessionActivityTest, ARestartedLogindIsFollowed) {
    FLogind.AddSession(QStringLiteral("c1"), false, {OwnPid()});
    Serve();
    TSessionActivity session(FBus);
    QSignalSpy changes(&session, &TSessionActivity::ActiveChanged);
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes.count() == 1; }, WaitMs));

    FLogind.Leave();
    QDBusConnection::disconnectFromBus(QStringLiteral("logind"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes.count() == 2; }, WaitMs));
    FLogindBus = Connect(QStringLiteral("logind-again"));
    Serve();
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes.count() == 3; }, WaitMs));
    ASSERT_TRUE(Settle());
    FLogind.SetActive(QStringLiteral("c1"), true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes.count() == 4; }, WaitMs));
    EXPECT_EQ(Flags(changes), (std::vector<bool>{false, true, false, true}));
}

}  // namespace
