#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>

class QDBusMessage;
class QDBusPendingCall;
class QDBusPendingCallWatcher;
class QDBusServiceWatcher;
class TDBusPropertiesProxy;
class TSensorServiceProxy;

// The ambient light sensor, through the system's sensor service (iio-sensor-proxy:
// net.hadess.SensorProxy on the system bus). The service reads the sensor only while a client holds
// a claim on it, so the caller says when readings are wanted (Claim) and when not (Release): while
// the session is not the user's, or the screen saver runs, the sensor rests.
//
// The service is followed without waiting for any answer: its owner is asked for at construction and
// watched afterwards. When the service is there its properties are read; when it has a light sensor
// and readings are wanted, the sensor is claimed. When the service leaves the bus (its claims die
// with it) everything is forgotten, and the sensor is claimed again once the service is back, if
// readings are still wanted. A sensor unplugged or plugged in (HasAmbientLight turning false or
// true) is followed the same way.
//
// Only the service's own signals count: a PropertiesChanged from another connection than the one
// that owns the service's name, or for another object, is ignored. Nothing is polled: while the light
// is steady, nothing runs.
class TLightSensor : public QObject {
    Q_OBJECT

public:
    static inline const QString Service = QStringLiteral("net.hadess.SensorProxy");
    static inline const QString ObjectPath = QStringLiteral("/net/hadess/SensorProxy");

    // systemBus: the system bus (a private one in tests); it need not be connected, in which case no
    // sensor is ever available (logged once).
    explicit TLightSensor(const QDBusConnection& systemBus, QObject* parent = nullptr);
    // Releases the claim if one is held or on its way, without waiting for the answer.
    ~TLightSensor() override;

    TLightSensor(const TLightSensor&) = delete;
    TLightSensor& operator=(const TLightSensor&) = delete;

    // Readings are wanted: the sensor is claimed now if it is there, or as soon as it comes. Returns
    // at once; does nothing when already wanted.
    void Claim();
    // Readings are not wanted: a claim held or on its way is released, and no Level is told until
    // the next Claim. Returns at once; does nothing when not wanted.
    void Release();

    // The service is there with a light sensor, and did not refuse the claim. False until the
    // service's answers have come; after a refused claim, false until the service or the sensor
    // changes.
    bool Available() const { return FAvailable; }

Q_SIGNALS:
    // A reading while the sensor is claimed: the first right after the claim is granted, then each
    // change. value is finite and not negative; in lux, or, when vendorUnits, on the maker's own
    // relative scale.
    void Level(double value, bool vendorUnits);
    // Available() changed.
    void AvailabilityChanged(bool available);

private Q_SLOTS:
    void OnPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated,
                             const QDBusMessage& message);

private:
    enum class TClaim { None, Asked, Held };

    // Calls then with the finished call, unless the service has changed meanwhile.
    void Await(const QDBusPendingCall& call, std::function<void(QDBusPendingCallWatcher&)> then);
    void OwnerFound(QDBusPendingCallWatcher& answer);
    // The service's name is now owned by owner (empty: by no one).
    void SetOwner(const QString& owner);
    void ReadProperties();
    void PropertiesRead(QDBusPendingCallWatcher& answer);
    // Takes in what the service says of its properties, read or changed.
    void Apply(const QVariantMap& properties);
    void SetHasLight(bool hasLight);
    void ClaimIfWanted();
    void ClaimAnswered(QDBusPendingCallWatcher& answer);
    void SendRelease();
    void TellLevel(const QVariant& value);
    void UpdateAvailability();

    QDBusConnection FBus;
    QDBusServiceWatcher* FWatcher = nullptr;
    bool FWanted = false;
    QString FOwner;            // the unique name that owns the service; empty when it is not there
    unsigned FService = 0;     // counts the owners, so that an answer from an earlier one is dropped
    unsigned FClaimRound = 0;  // counts the claims let go of, so that the answer to an earlier one is dropped
    bool FHasLight = false;
    bool FVendorUnits = false;
    bool FRefused = false;  // the claim was refused; not asked again until the service or the sensor changes
    TClaim FClaim = TClaim::None;
    bool FAvailable = false;
    TSensorServiceProxy* FSensor = nullptr;
    TDBusPropertiesProxy* FProperties = nullptr;
};
