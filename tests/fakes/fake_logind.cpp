/*
 * Keeps a table of sessions and answers from it the calls that find a session and read whether it
 * is active. handleMessage turns a process id or session id into an object path, and later turns
 * such a path back into the table's key for a property read. SetActive and Unlock send signals
 * from the same paths. The table does not depend on the connection: sessions can be added before
 * Serve, and they outlast Leave.
 */
#include "fakes/fake_logind.h"

#include <QDBusError>
#include <QDBusObjectPath>
#include <QDBusVariant>

namespace {

const QString ManagerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString SessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString PropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString SessionPrefix = QStringLiteral("/org/freedesktop/login1/session/");

}  // namespace

FakeLogind::~FakeLogind() {
    Leave();
}

bool FakeLogind::Serve(const QDBusConnection& bus, bool claimName) {
    FBus.emplace(bus);
    if (!FBus->registerVirtualObject(RootPath, this, QDBusConnection::SubPath)) {
        return false;
    }
    // FNamed remembers that the name was really obtained, so Leave gives up only a name this
    // object owns.
    FNamed = claimName && FBus->registerService(ServiceName);
    return FNamed || !claimName;
}

void FakeLogind::Leave() {
    if (!FBus) {
        return;
    }
    // The name goes first, while the objects still answer, so it never stands on the bus with
    // nothing behind it.
    if (FNamed) {
        FBus->unregisterService(ServiceName);
        FNamed = false;
    }
    FBus->unregisterObject(RootPath, QDBusConnection::UnregisterTree);
    // With FBus empty, SetActive changes only the table, Unlock does nothing, and a second Leave
    // returns at once.
    FBus.reset();
}

QString FakeLogind::SessionPath(const QString& id) {
    return SessionPrefix + id;
}

void FakeLogind::AddSession(const QString& id, bool active, const QList<uint>& pids, bool autoSession) {
    // Adding an id again replaces its state and processes. The "auto" choice moves only when a
    // later session is added with autoSession.
    FSessions.insert(id, {active, pids});
    if (autoSession) {
        FAutoSession = id;
    }
}

void FakeLogind::SetActive(const QString& id, bool active, bool invalidate, const QString& destination) {
    // The table changes before the signal is sent, so a client that reads Active on hearing it
    // gets the new value. An id not added before becomes a session without processes here.
    FSessions[id].Active = active;
    if (!FBus) {
        return;
    }
    QDBusMessage signal =
        destination.isEmpty()
            ? QDBusMessage::createSignal(SessionPath(id), PropertiesInterface, QStringLiteral("PropertiesChanged"))
            : QDBusMessage::createTargetedSignal(destination, SessionPath(id), PropertiesInterface,
                                                 QStringLiteral("PropertiesChanged"));
    // For active = true the signal carries {Active: true} and an empty list. With invalidate it
    // carries an empty map and [Active], so the client has to call Get to learn the value.
    const QVariantMap changed = invalidate ? QVariantMap() : QVariantMap{{QStringLiteral("Active"), active}};
    const QStringList invalidated = invalidate ? QStringList{QStringLiteral("Active")} : QStringList();
    signal << SessionInterface << changed << invalidated;
    FBus->send(signal);
}

void FakeLogind::Unlock(const QString& id) {
    if (FBus) {
        FBus->send(QDBusMessage::createSignal(SessionPath(id), SessionInterface, QStringLiteral("Unlock")));
    }
}

QString FakeLogind::introspect(const QString&) const {
    return QString();
}

bool FakeLogind::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
    QDBusConnection bus(connection);
    const QString& member = message.member();
    const QList<QVariant> args = message.arguments();
    // Checked before path and interface and left out of FCalls, so barriers do not show among the
    // recorded calls.
    if (member == QStringLiteral("Mark")) {
        return bus.send(message.createReply());
    }
    if (message.path() == RootPath && message.interface() == ManagerInterface) {
        if (member == QStringLiteral("GetSessionByPID")) {
            const uint pid = args.value(0).toUInt();
            FCalls.append(QStringLiteral("GetSessionByPID %1").arg(pid));
            // The map is walked in order of id and the first match wins: a pid listed in both "1"
            // and "2" resolves to "1".
            for (auto session = FSessions.cbegin(); session != FSessions.cend(); ++session) {
                if (session->Pids.contains(pid)) {
                    return bus.send(
                        message.createReply(QVariant::fromValue(QDBusObjectPath(SessionPath(session.key())))));
                }
            }
            return bus.send(
                message.createErrorReply(QStringLiteral("org.freedesktop.login1.NoSessionForPID"),
                                         QStringLiteral("PID %1 does not belong to any known session").arg(pid)));
        }
        if (member == QStringLiteral("GetSession")) {
            const QString id = args.value(0).toString();
            FCalls.append(QStringLiteral("GetSession ") + id);
            // "auto" gives an empty result until a session was added with autoSession, and so does
            // an unknown id; both end in the same error below.
            const QString found =
                id == QStringLiteral("auto") ? FAutoSession : (FSessions.contains(id) ? id : QString());
            if (found.isEmpty()) {
                return bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.login1.NoSuchSession"),
                                                         QStringLiteral("No session '%1' known").arg(id)));
            }
            return bus.send(message.createReply(QVariant::fromValue(QDBusObjectPath(SessionPath(found)))));
        }
        return false;
    }
    // The reverse of SessionPath: /org/freedesktop/login1/session/2 gives "2", and a path outside
    // the prefix gives an empty id.
    const QString id = message.path().startsWith(SessionPrefix) ? message.path().mid(SessionPrefix.size()) : QString();
    if (FSessions.contains(id) && message.interface() == PropertiesInterface && member == QStringLiteral("Get") &&
        args.value(0).toString() == SessionInterface) {
        const QString name = args.value(1).toString();
        // Recorded before the name is checked, so reads of properties other than Active appear in
        // Calls as well.
        FCalls.append(QStringLiteral("Get %1 %2").arg(id, name));
        if (name != QStringLiteral("Active")) {
            return bus.send(message.createErrorReply(QDBusError::UnknownProperty, name));
        }
        // The Properties interface returns a variant from Get; without the QDBusVariant wrapper
        // the reply would carry a bare boolean.
        return bus.send(message.createReply(QVariant::fromValue(QDBusVariant(FSessions.value(id).Active))));
    }
    return false;
}
