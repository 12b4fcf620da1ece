/*
 * Plays the location service by sorting raw D-Bus messages: handleMessage records the calls that
 * ask for, set up, start or stop the client, then answers, refuses or holds them. A listener's
 * path runs from GetClient through Start to a LocationUpdated signal, whose object path it then
 * reads with GetAll. Move fills the table that GetAll reads, and it sends over the connection
 * Serve stores, so Serve has to come first.
 */
#include "fakes/fake_geoclue.h"

#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>

namespace {

const QString ManagerPath = QStringLiteral("/org/freedesktop/GeoClue2/Manager");
const QString ManagerInterface = QStringLiteral("org.freedesktop.GeoClue2.Manager");
const QString ClientInterface = QStringLiteral("org.freedesktop.GeoClue2.Client");
const QString LocationInterface = QStringLiteral("org.freedesktop.GeoClue2.Location");
const QString PropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

}  // namespace

FakeGeoClue::~FakeGeoClue() {
    if (FBus) {
        FBus->unregisterObject(RootPath, QDBusConnection::UnregisterTree);
    }
}

bool FakeGeoClue::Serve(const QDBusConnection& bus, bool claimName) {
    FBus.emplace(bus);
    if (!FBus->registerVirtualObject(RootPath, this, QDBusConnection::SubPath)) {
        return false;
    }
    // The name is claimed only after the object is registered, so whoever sees the name appear
    // finds the object answering.
    return !claimName || FBus->registerService(ServiceName);
}

QVariantMap FakeGeoClue::Place(double latitude, double longitude, double accuracy) {
    return {{QStringLiteral("Latitude"), latitude},
            {QStringLiteral("Longitude"), longitude},
            {QStringLiteral("Accuracy"), accuracy}};
}

void FakeGeoClue::AnswerHeld() {
    if (FHeld) {
        // Emptying FHeld first makes a second AnswerHeld do nothing. RefuseGetClient is looked at
        // now, so a test may set it while the call is held.
        AnswerGetClient(*std::exchange(FHeld, std::nullopt));
    }
}

void FakeGeoClue::Move(const QVariantMap& place, const QString& destination) {
    // Places are never removed, so the count gives a fresh path each time: the first ends in
    // /Location/1, the second in /Location/2.
    const QString path = ClientPath + QStringLiteral("/Location/") + QString::number(FPlaces.size() + 1);
    FPlaces.insert(path, place);
    QDBusMessage signal =
        destination.isEmpty()
            ? QDBusMessage::createSignal(ClientPath, ClientInterface, QStringLiteral("LocationUpdated"))
            : QDBusMessage::createTargetedSignal(destination, ClientPath, ClientInterface,
                                                 QStringLiteral("LocationUpdated"));
    // The signal carries the old path and then the new one: "/" and .../Location/1 at the first
    // move, .../Location/1 and .../Location/2 at the second.
    signal << QVariant::fromValue(QDBusObjectPath(FLastPlace)) << QVariant::fromValue(QDBusObjectPath(path));
    FLastPlace = path;
    FBus->send(signal);
}

QString FakeGeoClue::introspect(const QString&) const {
    return QString();
}

// Returning false leaves the message unhandled, and Qt D-Bus then answers the caller with an error
// of its own.
bool FakeGeoClue::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
    QDBusConnection bus(connection);
    const QString& member = message.member();
    if (member == QStringLiteral("Mark")) {
        return bus.send(message.createReply());
    }
    if (message.path() == ManagerPath && message.interface() == ManagerInterface &&
        member == QStringLiteral("GetClient")) {
        FCalls.append(member);
        if (HoldGetClient) {
            // The message is kept because its reply has to be built from it later. The true
            // returned below keeps Qt from sending an error meanwhile, so the caller goes on
            // waiting.
            FHeld = message;
        } else {
            AnswerGetClient(message);
        }
        return true;
    }
    if (message.path() == ClientPath && message.interface() == PropertiesInterface && member == QStringLiteral("Set")) {
        const QList<QVariant> args = message.arguments();
        // Set carries interface, name and a wrapped value. The signature is recorded because the
        // text alone hides the type: 5 sent as an unsigned integer ends in "=5 (u)", as a signed
        // one in "=5 (i)".
        const QVariant value = args.value(2).value<QDBusVariant>().variant();
        FCalls.append(QStringLiteral("Set %1=%2 (%3)")
                          .arg(args.value(1).toString(), value.toString(),
                               QString::fromLatin1(QDBusMetaType::typeToSignature(value.metaType()))));
        return bus.send(message.createReply());
    }
    if (message.path() == ClientPath && message.interface() == ClientInterface &&
        (member == QStringLiteral("Start") || member == QStringLiteral("Stop"))) {
        // Recorded before the refusal, so a refused Start shows in Calls too.
        FCalls.append(member);
        if (member == QStringLiteral("Start") && RefuseStart) {
            return bus.send(message.createErrorReply(RefuseStart->Name, RefuseStart->Message));
        }
        // The reply goes out before the signal on the same connection, so the client sees Start
        // answered first and the place second.
        bus.send(message.createReply());
        if (member == QStringLiteral("Start") && PlaceOnStart) {
            Move(*PlaceOnStart);
        }
        return true;
    }
    if (FPlaces.contains(message.path()) && message.interface() == PropertiesInterface &&
        member == QStringLiteral("GetAll") && message.arguments().value(0).toString() == LocationInterface) {
        return bus.send(message.createReply(QVariant::fromValue(FPlaces.value(message.path()))));
    }
    return false;
}

void FakeGeoClue::AnswerGetClient(const QDBusMessage& call) {
    if (RefuseGetClient) {
        FBus->send(call.createErrorReply(RefuseGetClient->Name, RefuseGetClient->Message));
    } else {
        FBus->send(call.createReply(QVariant::fromValue(QDBusObjectPath(ClientPath))));
    }
}
