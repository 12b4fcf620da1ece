#pragma once

#include "fakes/private_bus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

// A fixture with a D-Bus daemon of the test's own, for the tests of the bus backends. The test is
// skipped when dbus-daemon is not installed and fails when the daemon does not come up. A fixture's
// own set-up goes in SetUpOnBus, which runs only once the daemon is there: a fixture overriding
// SetUp would have to remember to stop after a skip, or the skip would turn into a failure to connect.
class PrivateBusTest : public ::testing::Test {
protected:
    void SetUp() final;
    void TearDown() final;

    // The fixture's connections and the services it puts on them. Runs once the daemon is up.
    virtual void SetUpOnBus() {}

    // What the fixture ends while its connections are still open (the objects exported on them).
    // Runs after every test, skipped or not.
    virtual void TearDownOnBus() {}

    // A connection to the test's daemon under name, closed after TearDownOnBus. Qt hands out an open
    // connection again to whoever asks for its name, so one left open would take a later test in
    // this process to our daemon. Each name stands for one party on the bus (the program, a caller,
    // logind).
    QDBusConnection Connect(const QString& name);

    // Sends call on from and waits, within a bound, for its answer; false when none came or it was an
    // error. The bus keeps the order of each connection's messages, so once the answer is in, every
    // message the callee sent before it has been handled on from's side: a barrier.
    static bool RoundTrip(const QDBusConnection& from, const QDBusMessage& call);

    // Returns once every message so far between from, the bus daemon and these parties has been
    // handled, and what from's side sent in answer to them, for chains of up to rounds steps: each
    // round a round trip to the daemon and a Mark (interface test.Barrier) on each party's object at
    // markPath, which the party answers at once.
    static bool Settle(const QDBusConnection& from, const QList<QDBusConnection>& parties, const QString& markPath,
                       int rounds);

private:
    PrivateBus FDaemon;
    QStringList FNames;
};
