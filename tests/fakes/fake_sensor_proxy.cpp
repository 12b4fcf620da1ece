/*
 * Serves one map of properties and one set of claim holders from a single D-Bus object. The
 * setters write the map and then signal through Tell, while handleMessage answers reads from the
 * same map and keeps the holders and counters. Serve and Leave may alternate: properties and
 * counters last across them, claims do not.
 */
#include "fakes/fake_sensor_proxy.h"

#include <QDBusVariant>

namespace {

const QString PropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

}  // namespace

FakeSensorProxy::~FakeSensorProxy() {
    Leave();
}

bool FakeSensorProxy::Serve(const QDBusConnection& bus, bool claimName) {
    FBus.emplace(bus);
    // Registered without SubPath, so only messages to this exact path arrive here.
    if (!FBus->registerVirtualObject(ObjectPath, this)) {
        return false;
    }
    FNamed = claimName && FBus->registerService(ServiceName);
    return FNamed || !claimName;
}

void FakeSensorProxy::Leave() {
    if (!FBus) {
        return;
    }
    if (FNamed) {
        FBus->unregisterService(ServiceName);
        FNamed = false;
    }
    FBus->unregisterObject(ObjectPath);
    FBus.reset();
    FHolders.clear();
}

void FakeSensorProxy::SetLevel(double value, const QString& destination) {
    FProperties.insert(QStringLiteral("LightLevel"), value);
    Tell({{QStringLiteral("LightLevel"), value}}, {}, destination);
}

void FakeSensorProxy::SetUnit(const QString& unit) {
    FProperties.insert(QStringLiteral("LightLevelUnit"), unit);
    Tell({{QStringLiteral("LightLevelUnit"), unit}});
}

void FakeSensorProxy::SetHasAmbientLight(bool hasLight) {
    FProperties.insert(QStringLiteral("HasAmbientLight"), hasLight);
    Tell({{QStringLiteral("HasAmbientLight"), hasLight}});
}

void FakeSensorProxy::InvalidateLevel(double value) {
    // The map already holds the new value while the signal gives only the property's name, so a
    // client learns the level only by reading it.
    FProperties.insert(QStringLiteral("LightLevel"), value);
    Tell({}, {QStringLiteral("LightLevel")});
}

// Sends without touching FProperties: a value told directly through here is not what a later Get
// or GetAll returns. Before Serve and after Leave it does nothing.
void FakeSensorProxy::Tell(const QVariantMap& changed, const QStringList& invalidated, const QString& destination) {
    if (!FBus) {
        return;
    }
    QDBusMessage signal =
        destination.isEmpty()
            ? QDBusMessage::createSignal(ObjectPath, PropertiesInterface, QStringLiteral("PropertiesChanged"))
            : QDBusMessage::createTargetedSignal(destination, ObjectPath, PropertiesInterface,
                                                 QStringLiteral("PropertiesChanged"));
    signal << Interface << changed << invalidated;
    FBus->send(signal);
}

QString FakeSensorProxy::introspect(const QString&) const {
    return QString();
}

bool FakeSensorProxy::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
    QDBusConnection bus(connection);
    const QString& member = message.member();
    if (member == QStringLiteral("Mark")) {
        return bus.send(message.createReply());
    }
    if (message.path() != ObjectPath) {
        return false;
    }
    if (message.interface() == PropertiesInterface && message.arguments().value(0).toString() == Interface) {
        if (member == QStringLiteral("GetAll")) {
            // Only GetAll counts as a read; Get leaves the counter alone.
            ++FReads;
            return bus.send(message.createReply(QVariant::fromValue(FProperties)));
        }
        if (member == QStringLiteral("Get")) {
            const QString name = message.arguments().value(1).toString();
            if (!FProperties.contains(name)) {
                return bus.send(message.createErrorReply(QDBusError::UnknownProperty, name));
            }
            return bus.send(message.createReply(QVariant::fromValue(QDBusVariant(FProperties.value(name)))));
        }
        return false;
    }
    if (message.interface() != Interface) {
        return false;
    }
    if (member == QStringLiteral("ClaimLight")) {
        // Counted before the refusal, so a refused claim raises Claims() but adds no holder.
        ++FClaims;
        if (RefuseClaim) {
            return bus.send(message.createErrorReply(QDBusError::AccessDenied, QStringLiteral("Not allowed to claim")));
        }
        // The sender's unique name is the key, so claims do not stack: after two ClaimLight calls
        // from one client Claims() is 2, yet a single ReleaseLight ends its hold.
        FHolders.insert(message.service());
        return bus.send(message.createReply());
    }
    if (member == QStringLiteral("ReleaseLight")) {
        ++FReleases;
        // Removing a name that holds no claim changes nothing, and the call is still counted and
        // answered as a success.
        FHolders.remove(message.service());
        return bus.send(message.createReply());
    }
    return false;
}
