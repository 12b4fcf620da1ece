/*
 * Runs each test between the start and the end of its connections to a private D-Bus daemon, and
 * gives it ways to wait until messages have been handled. Connect records each name it opens, and
 * TearDown closes those names after the fixture's own clean-up. Settle is built from RoundTrip
 * calls, repeated so that messages sent in answer to others get through too.
 */
#include "fakes/private_bus_test.h"

#include <QDBusPendingCallWatcher>
#include <QTest>

namespace {

constexpr int RoundTripMs = 5000;

}  // namespace

void PrivateBusTest::SetUp() {
    if (!FDaemon.Installed()) {
        GTEST_SKIP() << FDaemon.Why().toStdString();
    }
    ASSERT_TRUE(FDaemon.Started()) << FDaemon.Why().toStdString();
    SetUpOnBus();
}

void PrivateBusTest::TearDown() {
    TearDownOnBus();
    for (const QString& name : FNames) {
        QDBusConnection::disconnectFromBus(name);
    }
    FNames.clear();
}

QDBusConnection PrivateBusTest::Connect(const QString& name) {
    FNames.append(name);
    return QDBusConnection::connectToBus(FDaemon.Address(), name);
}

bool PrivateBusTest::RoundTrip(const QDBusConnection& from, const QDBusMessage& call) {
    QDBusConnection bus(from);
    QDBusPendingCallWatcher answer(bus.asyncCall(call));
    bool answered = false;
    QObject::connect(&answer, &QDBusPendingCallWatcher::finished, [&answered] { answered = true; });
    // qWaitFor keeps the event loop running, so objects living on this thread can answer while it
    // waits; a blocking call would hold them up. The error is looked at only once an answer is in.
    return QTest::qWaitFor([&answered] { return answered; }, RoundTripMs) && !answer.isError();
}

bool PrivateBusTest::Settle(const QDBusConnection& from, const QList<QDBusConnection>& parties, const QString& markPath,
                            int rounds) {
    const QDBusMessage ping =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
    // With 2 rounds and 2 parties this makes 2 * (1 + 2) = 6 round trips, one after the other. The
    // first that fails ends it.
    for (int round = 0; round < rounds; ++round) {
        if (!RoundTrip(from, ping)) {
            return false;
        }
        for (const QDBusConnection& party : parties) {
            if (!RoundTrip(from,
                           QDBusMessage::createMethodCall(party.baseService(), markPath, QStringLiteral("test.Barrier"),
                                                          QStringLiteral("Mark")))) {
                return false;
            }
        }
    }
    return true;
}
