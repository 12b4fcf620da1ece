#include "fakes/private_bus_test.h"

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
