#include "platform/system_location.h"

#include "dbus_properties_proxy.h"
#include "geoclue_client_proxy.h"
#include "geoclue_location_proxy.h"
#include "geoclue_manager_proxy.h"
#include "platform/dbus_answer.h"
#include "platform/location_log.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include <array>
#include <cmath>
#include <utility>

Q_LOGGING_CATEGORY(lcLocation, "daylume.location")

namespace {

const QString Service = QStringLiteral("org.freedesktop.GeoClue2");
const QString ManagerPath = QStringLiteral("/org/freedesktop/GeoClue2/Manager");
const QString LocationUpdated = QStringLiteral("LocationUpdated");
const char* const LocationUpdatedSlot = SLOT(OnLocationUpdated(QDBusObjectPath, QDBusObjectPath, QDBusMessage));

QString ClientInterface() {
    return QString::fromLatin1(TGeoClueClientProxy::staticInterfaceName());
}

// A property of the place, when it is a double as the interface says.
std::optional<double> DoubleProperty(const QVariantMap& properties, const QString& name) {
    const QVariant value = properties.value(name);
    if (value.metaType() != QMetaType::fromType<double>()) {
        return std::nullopt;
    }
    return value.toDouble();
}

// Why a step failed, in words and with the service's own error, for the log and the caller.
QString Why(const QString& step, const QDBusError& error) {
    const QString detail = error.name() + QStringLiteral(": ") + error.message();
    // The bus daemon's answer when the name is not owned and the call was not to start its service.
    if (error.name() == QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner")) {
        return QStringLiteral("no location service on the system bus (%1)").arg(detail);
    }
    switch (error.type()) {
        case QDBusError::Disconnected:
            return QStringLiteral("no system bus (%1)").arg(detail);
        case QDBusError::ServiceUnknown:
            return QStringLiteral("no location service on the system bus (%1)").arg(detail);
        case QDBusError::NoReply:
        case QDBusError::Timeout:
        case QDBusError::TimedOut:
            return QStringLiteral("the location service did not answer %1 (%2)").arg(step, detail);
        default:
            return QStringLiteral("the location service refused %1 (%2)").arg(step, detail);
    }
}

}  // namespace

std::optional<TLocationFix> LocationFix(const QVariantMap& properties) {
    const std::optional<double> latitude = DoubleProperty(properties, QStringLiteral("Latitude"));
    const std::optional<double> longitude = DoubleProperty(properties, QStringLiteral("Longitude"));
    // Written so that NaN fails each comparison.
    if (!latitude || !longitude || !(*latitude >= -90 && *latitude <= 90) ||
        !(*longitude >= -180 && *longitude <= 180)) {
        return std::nullopt;
    }
    const std::optional<double> accuracy = DoubleProperty(properties, QStringLiteral("Accuracy"));
    const bool known = accuracy && std::isfinite(*accuracy) && *accuracy >= 0;
    return TLocationFix{*latitude, *longitude, known ? *accuracy : -1};
}

TSystemLocation::TSystemLocation(const QDBusConnection& systemBus, int fixTimeoutMs, QObject* parent)
    : QObject(parent), FBus(systemBus), FFixTimeoutMs(fixTimeoutMs) {
    FFixTimer.setSingleShot(true);
    connect(&FFixTimer, &QTimer::timeout, this, &TSystemLocation::FixTimedOut);
}

TSystemLocation::~TSystemLocation() {
    if (FStartSent) {
        // No one is left to hear the answer.
        FClient->Stop();
    }
    End();
}

void TSystemLocation::Start() {
    if (FRunning) {
        return;
    }
    FRunning = true;
    FTold = false;
    FHadFix = false;
    ++FAttempt;
    FFixTimer.start(FFixTimeoutMs);
    if (!FBus.isConnected()) {
        // A call on a connection that is not there finishes no watcher; its error is told the same
        // way as the service's, after a turn of the event loop, so that no signal comes from Start.
        const QString message =
            FBus.lastError().isValid() ? FBus.lastError().message() : QStringLiteral("not connected to the system bus");
        QMetaObject::invokeMethod(
            this,
            [this, attempt = FAttempt, message] {
                if (attempt == FAttempt) {
                    Fail(Why(QStringLiteral("GetClient"), QDBusError(QDBusError::Disconnected, message)));
                }
            },
            Qt::QueuedConnection);
        return;
    }
    // A proxy made for the service's well-known name would ask the bus daemon for the name's owner
    // at once and wait for the answer; the call is sent as a message instead. The client and its
    // places are reached at the owner's unique name, for which a proxy asks nothing.
    const QDBusMessage call = QDBusMessage::createMethodCall(
        Service, ManagerPath, QString::fromLatin1(TGeoClueManagerProxy::staticInterfaceName()),
        QStringLiteral("GetClient"));
    Await(FBus.asyncCall(call), [this](QDBusPendingCallWatcher& answer) { ClientGiven(answer); });
}

void TSystemLocation::Stop() {
    if (!FRunning) {
        return;
    }
    if (FStartSent) {
        auto* stopping = new QDBusPendingCallWatcher(FClient->Stop(), this);
        connect(stopping, &QDBusPendingCallWatcher::finished, this, [](QDBusPendingCallWatcher* answer) {
            answer->deleteLater();
            if (answer->isError()) {
                qCInfo(lcLocation, "the location service did not stop the client: %s: %s",
                       qUtf8Printable(answer->error().name()), qUtf8Printable(answer->error().message()));
            }
        });
    }
    End();
    qCInfo(lcLocation, "stopped following the place");
}

QDBusPendingCallWatcher* TSystemLocation::Await(const QDBusPendingCall& call,
                                                std::function<void(QDBusPendingCallWatcher&)> then) {
    return AwaitAnswer(this, call, FAttempt, std::move(then));
}

void TSystemLocation::ClientGiven(QDBusPendingCallWatcher& answer) {
    const QDBusPendingReply<QDBusObjectPath> reply = answer;
    if (reply.isError()) {
        Fail(Why(QStringLiteral("GetClient"), reply.error()));
        return;
    }
    // The reply comes from the unique name that owns the service now: the one whose signals count.
    FOwner = reply.reply().service();
    FClientPath = reply.value().path();
    FClient = new TGeoClueClientProxy(FOwner, FClientPath, FBus, this);
    FClientProperties = new TDBusPropertiesProxy(FOwner, FClientPath, FBus, this);
    SetUpClient(0);
}

// One property after the other, each through Properties.Set (the proxy's own setters would wait for
// the answer), and the client started only once all are set: the service checks the desktop id when
// the client starts.
void TSystemLocation::SetUpClient(std::size_t setting) {
    const std::array<std::pair<QString, QVariant>, 3> settings{{
        {QStringLiteral("DesktopId"), QString::fromLatin1(DesktopId)},
        {QStringLiteral("RequestedAccuracyLevel"), QVariant::fromValue(AccuracyLevelCity)},
        {QStringLiteral("DistanceThreshold"), QVariant::fromValue(DistanceThresholdMetres)},
    }};
    if (setting == settings.size()) {
        StartClient();
        return;
    }
    const auto& [name, value] = settings[setting];
    Await(FClientProperties->Set(ClientInterface(), name, QDBusVariant(value)),
          [this, setting, name](QDBusPendingCallWatcher& answer) {
              if (answer.isError()) {
                  Fail(Why(QStringLiteral("Set ") + name, answer.error()));
                  return;
              }
              SetUpClient(setting + 1);
          });
}

void TSystemLocation::StartClient() {
    // Followed before the start, so that the first place cannot pass unheard. From any sender: a
    // match on the service's name would have the connection ask the bus daemon for its owner and
    // wait; OnLocationUpdated checks the sender instead.
    FListening = FBus.connect(QString(), FClientPath, ClientInterface(), LocationUpdated, this, LocationUpdatedSlot);
    if (!FListening) {
        Fail(QStringLiteral("cannot follow the location service's client (%1: %2)")
                 .arg(FBus.lastError().name(), FBus.lastError().message()));
        return;
    }
    FStartSent = true;
    Await(FClient->Start(), [this](QDBusPendingCallWatcher& answer) {
        if (answer.isError()) {
            Fail(Why(QStringLiteral("Start"), answer.error()));
            return;
        }
        qCDebug(lcLocation, "the location service's client %s started", qUtf8Printable(FClientPath));
    });
}

void TSystemLocation::OnLocationUpdated(const QDBusObjectPath& oldLocation, const QDBusObjectPath& newLocation,
                                        const QDBusMessage& message) {
    Q_UNUSED(oldLocation);
    if (!FListening || message.service() != FOwner || message.path() != FClientPath) {
        qCDebug(lcLocation, "ignored a LocationUpdated from %s for %s", qUtf8Printable(message.service()),
                qUtf8Printable(message.path()));
        return;
    }
    const QString location = newLocation.path();
    auto* place = new TDBusPropertiesProxy(FOwner, location, FBus);
    QDBusPendingCallWatcher* reading =
        Await(place->GetAll(QString::fromLatin1(TGeoClueLocationProxy::staticInterfaceName())),
              [this, location](QDBusPendingCallWatcher& answer) { PlaceRead(answer, location); });
    place->setParent(reading);
}

void TSystemLocation::PlaceRead(QDBusPendingCallWatcher& answer, const QString& location) {
    const QDBusPendingReply<QVariantMap> reply = answer;
    if (reply.isError()) {
        // The service drops a place once it has a newer one, which is then on its way too.
        qCInfo(lcLocation, "cannot read the place %s: %s: %s", qUtf8Printable(location),
               qUtf8Printable(reply.error().name()), qUtf8Printable(reply.error().message()));
        return;
    }
    const std::optional<TLocationFix> fix = LocationFix(reply.value());
    if (!fix) {
        qCInfo(lcLocation).nospace() << "the location service told a place that is none: " << reply.value();
        return;
    }
    const bool late = FTold && !FHadFix;
    FHadFix = true;
    FFixTimer.stop();
    qCInfo(lcLocation, "%s %.4f, %.4f within %.0f m", late ? "a fix after all:" : "fix:", fix->Latitude, fix->Longitude,
           fix->AccuracyMetres);
    Q_EMIT Fix(fix->Latitude, fix->Longitude, fix->AccuracyMetres);
}

void TSystemLocation::FixTimedOut() {
    if (!FHadFix) {
        Tell(QStringLiteral("the location service gave no fix within %1 s").arg(FFixTimeoutMs / 1000.0));
    }
}

void TSystemLocation::Fail(const QString& why) {
    End();
    Tell(why);
}

void TSystemLocation::Tell(const QString& why) {
    if (FTold) {
        qCInfo(lcLocation, "%s (after no fix came in time)", qUtf8Printable(why));
        return;
    }
    FTold = true;
    // Not logged here: the caller says what it does instead, with the reason.
    Q_EMIT Unavailable(why);
}

void TSystemLocation::End() {
    ++FAttempt;
    FRunning = false;
    FFixTimer.stop();
    if (FListening) {
        FBus.disconnect(QString(), FClientPath, ClientInterface(), LocationUpdated, this, LocationUpdatedSlot);
        FListening = false;
    }
    FStartSent = false;
    delete std::exchange(FClient, nullptr);
    delete std::exchange(FClientProperties, nullptr);
    FOwner.clear();
    FClientPath.clear();
}
