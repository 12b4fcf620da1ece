#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// A stand-in for systemd-logind on a test's bus, as far as its sessions go: the manager's look-ups
// of a session (by process id, and "auto") and each session's Active property, told with
// PropertiesChanged when a test changes it. All of it is one virtual object under
// /org/freedesktop/login1, so every call arrives as the message it is, with its D-Bus types.
//
// The barrier: a call of Mark (any interface, any path below the root) is answered at once. The
// bus keeps the order of one connection's messages, so once a Mark sent after a message is
// answered, that message has been handled.
class FakeLogind : public QDBusVirtualObject {
public:
    static inline const QString ServiceName = QStringLiteral("org.freedesktop.login1");
    static inline const QString RootPath = QStringLiteral("/org/freedesktop/login1");

    ~FakeLogind() override;

    // Serves its objects on bus; with claimName also under logind's name (a stand-in that does not
    // claim it plays another program on the bus).
    bool Serve(const QDBusConnection& bus, bool claimName = true);
    // logind ends: its name and its objects leave the bus.
    void Leave();

    // The object path of the session with this id.
    static QString SessionPath(const QString& id);

    // A session, active or not; the processes in it (GetSessionByPID); whether "auto" resolves to it
    // for a caller in no session.
    void AddSession(const QString& id, bool active, const QList<uint>& pids = {}, bool autoSession = false);
    // Changes the session's Active and tells it, with its value or, with invalidate, without (to
    // destination alone when given: a unique name).
    void SetActive(const QString& id, bool active, bool invalidate = false, const QString& destination = QString());

    // Asks the session's screen locker to unlock it, as "loginctl unlock-session" does: the
    // session's Unlock signal.
    void Unlock(const QString& id);

    // What was asked of it, in order: "GetSessionByPID 1234", "GetSession auto", "Get <id> Active".
    const QStringList& Calls() const { return FCalls; }

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    struct TSession {
        bool Active = false;
        QList<uint> Pids;
    };

    std::optional<QDBusConnection> FBus;
    bool FNamed = false;
    QMap<QString, TSession> FSessions;  // by id
    QString FAutoSession;
    QStringList FCalls;
};
