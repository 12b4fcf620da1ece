#include "platform/light_sensor.h"

#include "dbus_properties_proxy.h"
#include "platform/dbus_answer.h"
#include "platform/light_log.h"
#include "sensor_service_proxy.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>

#include <cmath>
#include <utility>

Q_LOGGING_CATEGORY(lcLight, "daylume.light")

namespace {

const QString PropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString PropertiesChanged = QStringLiteral("PropertiesChanged");
const char* const PropertiesChangedSlot = SLOT(OnPropertiesChanged(QString, QVariantMap, QStringList, QDBusMessage));
const QString HasAmbientLight = QStringLiteral("HasAmbientLight");
const QString LightLevelUnit = QStringLiteral("LightLevelUnit");
const QString LightLevel = QStringLiteral("LightLevel");

QString SensorInterface() {
    return QString::fromLatin1(TSensorServiceProxy::staticInterfaceName());
}

}  // namespace

TLightSensor::TLightSensor(const QDBusConnection& systemBus, QObject* parent) : QObject(parent), FBus(systemBus) {
    if (!FBus.isConnected()) {
        qCInfo(lcLight, "no system bus, so no ambient light sensor (%s)", qUtf8Printable(FBus.lastError().message()));
        return;
    }
    // The watcher's match is on the bus daemon's own signal, for which the connection asks nothing
    // and waits for nothing. It is in place before the owner is asked for, so no change between the
    // two passes unseen.
    FWatcher = new QDBusServiceWatcher(Service, FBus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(FWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString& name, const QString&, const QString& newOwner) {
                if (name == Service) {
                    SetOwner(newOwner);
                }
            });
    // From any sender: a match on the service's name would have the connection ask the bus daemon for
    // its owner and wait. OnPropertiesChanged checks the sender instead.
    if (!FBus.connect(QString(), ObjectPath, PropertiesInterface, PropertiesChanged, {SensorInterface()}, QString(),
                      this, PropertiesChangedSlot)) {
        qCInfo(lcLight, "cannot follow the sensor service's properties (%s: %s)",
               qUtf8Printable(FBus.lastError().name()), qUtf8Printable(FBus.lastError().message()));
    }
    QDBusMessage ask =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
    ask << Service;
    // Not dropped when the watcher has told an owner meanwhile: the bus daemon answers after it sent
    // what the watcher heard, so the answer is never older than that.
    auto* asking = new QDBusPendingCallWatcher(FBus.asyncCall(ask), this);
    connect(asking, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* answer) {
        answer->deleteLater();
        OwnerFound(*answer);
    });
}

TLightSensor::~TLightSensor() {
    if (FClaim != TClaim::None) {
        // No one is left to hear the answer.
        FBus.send(
            QDBusMessage::createMethodCall(FOwner, ObjectPath, SensorInterface(), QStringLiteral("ReleaseLight")));
    }
    if (FWatcher != nullptr) {
        FBus.disconnect(QString(), ObjectPath, PropertiesInterface, PropertiesChanged, {SensorInterface()}, QString(),
                        this, PropertiesChangedSlot);
    }
}

void TLightSensor::Claim() {
    if (FWanted) {
        return;
    }
    FWanted = true;
    ClaimIfWanted();
}

void TLightSensor::Release() {
    if (!FWanted) {
        return;
    }
    FWanted = false;
    if (FClaim != TClaim::None) {
        // Sent at once even while the claim is on its way: the service takes one connection's calls in
        // order, and the claim's answer is dropped.
        SendRelease();
        FClaim = TClaim::None;
        ++FClaimRound;
    }
}

void TLightSensor::Await(const QDBusPendingCall& call, std::function<void(QDBusPendingCallWatcher&)> then) {
    AwaitAnswer(this, call, FService, std::move(then));
}

void TLightSensor::OwnerFound(QDBusPendingCallWatcher& answer) {
    const QDBusPendingReply<QString> reply = answer;
    if (reply.isError()) {
        if (FOwner.isEmpty()) {
            qCInfo(lcLight, "no sensor service on the system bus (%s: %s); no ambient light until it comes",
                   qUtf8Printable(reply.error().name()), qUtf8Printable(reply.error().message()));
        }
        return;
    }
    SetOwner(reply.value());
}

void TLightSensor::SetOwner(const QString& owner) {
    if (owner == FOwner) {
        return;
    }
    if (!FOwner.isEmpty()) {
        qCInfo(lcLight, "the sensor service %s left the bus", qUtf8Printable(FOwner));
    }
    // The service's claims die with the connection that held them; nothing of the last one holds.
    ++FService;
    ++FClaimRound;
    FOwner = owner;
    FHasLight = false;
    FVendorUnits = false;
    FRefused = false;
    FClaim = TClaim::None;
    delete std::exchange(FSensor, nullptr);
    delete std::exchange(FProperties, nullptr);
    if (!FOwner.isEmpty()) {
        qCInfo(lcLight, "the sensor service is %s", qUtf8Printable(FOwner));
        // Made for the unique name, for which a proxy asks the bus daemon nothing.
        FSensor = new TSensorServiceProxy(FOwner, ObjectPath, FBus, this);
        FProperties = new TDBusPropertiesProxy(FOwner, ObjectPath, FBus, this);
        ReadProperties();
    }
    UpdateAvailability();
}

void TLightSensor::ReadProperties() {
    Await(FProperties->GetAll(SensorInterface()), [this](QDBusPendingCallWatcher& answer) { PropertiesRead(answer); });
}

void TLightSensor::PropertiesRead(QDBusPendingCallWatcher& answer) {
    const QDBusPendingReply<QVariantMap> reply = answer;
    if (reply.isError()) {
        qCInfo(lcLight, "cannot read the sensor service's properties: %s: %s", qUtf8Printable(reply.error().name()),
               qUtf8Printable(reply.error().message()));
        return;
    }
    Apply(reply.value());
}

void TLightSensor::Apply(const QVariantMap& properties) {
    // The unit first: a reading that comes with a new unit is in that unit.
    const auto unit = properties.constFind(LightLevelUnit);
    if (unit != properties.constEnd()) {
        FVendorUnits = unit->toString() != QStringLiteral("lux");
    }
    const auto hasLight = properties.constFind(HasAmbientLight);
    if (hasLight != properties.constEnd()) {
        const bool there = hasLight->metaType() == QMetaType::fromType<bool>() && hasLight->toBool();
        if (there != FHasLight) {
            SetHasLight(there);
        }
    }
    const auto level = properties.constFind(LightLevel);
    if (level != properties.constEnd() && FClaim == TClaim::Held) {
        TellLevel(*level);
    }
}

void TLightSensor::SetHasLight(bool hasLight) {
    FHasLight = hasLight;
    if (hasLight) {
        qCInfo(lcLight, "the sensor service has an ambient light sensor");
        // Another sensor: a refusal of the last one does not hold for it.
        FRefused = false;
        UpdateAvailability();
        ClaimIfWanted();
        return;
    }
    qCInfo(lcLight, "the sensor service has no ambient light sensor");
    if (FClaim != TClaim::None) {
        // So that the service holds no claim of ours for a sensor that comes back; it is claimed anew.
        SendRelease();
        FClaim = TClaim::None;
        ++FClaimRound;
    }
    UpdateAvailability();
}

void TLightSensor::ClaimIfWanted() {
    if (!FWanted || FSensor == nullptr || !FHasLight || FRefused || FClaim != TClaim::None) {
        return;
    }
    FClaim = TClaim::Asked;
    Await(FSensor->ClaimLight(), [this, round = FClaimRound](QDBusPendingCallWatcher& answer) {
        if (round == FClaimRound) {
            ClaimAnswered(answer);
        }
    });
}

void TLightSensor::ClaimAnswered(QDBusPendingCallWatcher& answer) {
    if (answer.isError()) {
        // Not asked again until the service or the sensor changes, so this is said once.
        qCInfo(lcLight, "the sensor service refused to claim the light sensor: %s: %s",
               qUtf8Printable(answer.error().name()), qUtf8Printable(answer.error().message()));
        FClaim = TClaim::None;
        FRefused = true;
        UpdateAvailability();
        return;
    }
    qCDebug(lcLight, "claimed the light sensor");
    FClaim = TClaim::Held;
    // The service told no reading while the sensor was not claimed; the one it has now is the first.
    ReadProperties();
}

void TLightSensor::SendRelease() {
    Await(FSensor->ReleaseLight(), [](QDBusPendingCallWatcher& answer) {
        if (answer.isError()) {
            qCDebug(lcLight, "the sensor service did not release the light sensor: %s: %s",
                    qUtf8Printable(answer.error().name()), qUtf8Printable(answer.error().message()));
        }
    });
}

void TLightSensor::TellLevel(const QVariant& value) {
    const bool isDouble = value.metaType() == QMetaType::fromType<double>();
    const double level = value.toDouble();
    // Written so that NaN fails the comparison.
    if (!isDouble || !std::isfinite(level) || !(level >= 0)) {
        qCDebug(lcLight).nospace() << "dropped a light reading that is none: " << value;
        return;
    }
    Q_EMIT Level(level, FVendorUnits);
}

void TLightSensor::UpdateAvailability() {
    const bool available = !FOwner.isEmpty() && FHasLight && !FRefused;
    if (available == FAvailable) {
        return;
    }
    FAvailable = available;
    qCInfo(lcLight, "an ambient light sensor is %s", available ? "available" : "no longer available");
    Q_EMIT AvailabilityChanged(available);
}

void TLightSensor::OnPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                       const QStringList& invalidated, const QDBusMessage& message) {
    if (FOwner.isEmpty() || message.service() != FOwner || message.path() != ObjectPath ||
        interface != SensorInterface()) {
        qCDebug(lcLight, "ignored a PropertiesChanged from %s for %s", qUtf8Printable(message.service()),
                qUtf8Printable(message.path()));
        return;
    }
    Apply(changed);
    // A property the service says has changed without its value is read again.
    if (invalidated.contains(HasAmbientLight) || invalidated.contains(LightLevelUnit) ||
        invalidated.contains(LightLevel)) {
        ReadProperties();
    }
}
