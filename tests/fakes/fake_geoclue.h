#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// A stand-in for the system's location service on a test's bus: its manager, the one client it
// hands out and the places that client tells. All of it is one virtual object under
// /org/freedesktop/GeoClue2, so every call and every property write arrives as the message it is,
// with its D-Bus types, and can be answered, refused or held back.
//
// The barrier: a call of Mark (any interface, any path below the root) is answered at once. The
// bus keeps the order of one connection's messages, so once a Mark sent after a message is
// answered, that message has been handled.
class FakeGeoClue : public QDBusVirtualObject {
public:
    static inline const QString ServiceName = QStringLiteral("org.freedesktop.GeoClue2");
    static inline const QString RootPath = QStringLiteral("/org/freedesktop/GeoClue2");
    static inline const QString ClientPath = QStringLiteral("/org/freedesktop/GeoClue2/Client/1");

    struct TRefusal {
        QString Name;
        QString Message;
    };

    ~FakeGeoClue() override;

    // Serves its objects on bus; with claimName also under the service's name (a stand-in that does
    // not claim it plays another program on the bus).
    bool Serve(const QDBusConnection& bus, bool claimName = true);

    // What was asked of it, in order: "GetClient", "Set DesktopId=daylume (s)", "Start", "Stop".
    const QStringList& Calls() const { return FCalls; }

    // Answers GetClient (when not held) or Start with this error instead.
    std::optional<TRefusal> RefuseGetClient;
    std::optional<TRefusal> RefuseStart;
    // Keeps GetClient's answer back until AnswerHeld.
    bool HoldGetClient = false;
    // A place told right after Start is answered, as the service does when it already has one.
    std::optional<QVariantMap> PlaceOnStart;

    // Sends the held GetClient's answer (or RefuseGetClient).
    void AnswerHeld();

    // A new place: a new location object with these properties, and the client's LocationUpdated,
    // to every listener or only to destination (a unique name).
    void Move(const QVariantMap& place, const QString& destination = QString());

    static QVariantMap Place(double latitude, double longitude, double accuracy);

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    void AnswerGetClient(const QDBusMessage& call);

    std::optional<QDBusConnection> FBus;
    QStringList FCalls;
    std::optional<QDBusMessage> FHeld;
    QMap<QString, QVariantMap> FPlaces;  // location object path → its properties
    QString FLastPlace = QStringLiteral("/");
};
