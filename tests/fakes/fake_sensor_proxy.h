#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// A stand-in for the system's sensor service (iio-sensor-proxy) on a test's bus: its one object,
// with the ambient light sensor's properties, claim and release. Every call arrives as the message it
// is and is answered as the service answers; each property a test sets is told to every listener
// with PropertiesChanged, claimed or not, so that a client is seen to take only what it asked for.
//
// The barrier: a call of Mark (any interface) is answered at once. The bus keeps the order of one
// connection's messages, so once a Mark sent after a message is answered, that message has been
// handled.
class FakeSensorProxy : public QDBusVirtualObject {
public:
    static inline const QString ServiceName = QStringLiteral("net.hadess.SensorProxy");
    static inline const QString ObjectPath = QStringLiteral("/net/hadess/SensorProxy");
    static inline const QString Interface = QStringLiteral("net.hadess.SensorProxy");

    ~FakeSensorProxy() override;

    // Serves its object on bus; with claimName also under the service's name (a stand-in that does
    // not claim it plays another program on the bus). May be called again after Leave, on another
    // connection: the service started anew.
    bool Serve(const QDBusConnection& bus, bool claimName = true);
    // The service ends: its name and its object leave the bus, and the claims die with it. Closing
    // the connection afterwards gives the service a new unique name at the next Serve.
    void Leave();

    // The properties, told at once as PropertiesChanged (to destination alone when given: a unique
    // name). Before Serve they only set what the service starts with.
    void SetLevel(double value, const QString& destination = QString());
    void SetUnit(const QString& unit);
    void SetHasAmbientLight(bool hasLight);
    // A new level told as invalidated, without its value, as a service may do.
    void InvalidateLevel(double value);
    // Any changed properties, told as they are given (the value need not be of the property's type).
    void Tell(const QVariantMap& changed, const QStringList& invalidated = {}, const QString& destination = QString());

    // Answers ClaimLight with an error.
    bool RefuseClaim = false;

    // ClaimLight and ReleaseLight calls so far, and who holds a claim now.
    int Claims() const { return FClaims; }
    int Releases() const { return FReleases; }
    int Reads() const { return FReads; }
    bool Claimed() const { return !FHolders.isEmpty(); }

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    std::optional<QDBusConnection> FBus;
    bool FNamed = false;
    QVariantMap FProperties{{QStringLiteral("HasAmbientLight"), true},
                            {QStringLiteral("LightLevelUnit"), QStringLiteral("lux")},
                            {QStringLiteral("LightLevel"), 0.0}};
    QSet<QString> FHolders;  // the unique names that hold a claim
    int FClaims = 0;
    int FReleases = 0;
    int FReads = 0;
};
