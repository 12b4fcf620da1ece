#include "platform/session_activity.h"

#include "dbus_properties_proxy.h"
#include "platform/dbus_answer.h"
#include "platform/session_log.h"

#include <QCoreApplication>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

#include <utility>

Q_LOGGING_CATEGORY(lcSession, "daylume.session")

namespace {

const QString ManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString ManagerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString SessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString PropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString PropertiesChanged = QStringLiteral("PropertiesChanged");
const char* const PropertiesChangedSlot = SLOT(OnPropertiesChanged(QString, QVariantMap, QStringList, QDBusMessage));
const QString ActiveProperty = QStringLiteral("Active");

QString Detail(const QDBusError& error) {
    return error.name() + QStringLiteral(": ") + error.message();
}

// The bus's answers when no one owns logind's name, or there is no bus to ask.
bool NoLogind(const QDBusError& error) {
    return error.type() == QDBusError::ServiceUnknown || error.type() == QDBusError::Disconnected ||
           error.name() == QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner");
}

}  // namespace

TSessionActivity::TSessionActivity(const QDBusConnection& systemBus, QObject* parent)
    : QObject(parent), FBus(systemBus) {
    if (!FBus.isConnected()) {
        CountAsActive(QStringLiteral("no system bus (%1)").arg(FBus.lastError().message()));
        return;
    }
    // The watcher's match is on the bus daemon's own signal, for which the connection asks nothing
    // and waits for nothing.
    FWatcher = new QDBusServiceWatcher(Service, FBus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(FWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString& name, const QString&, const QString& newOwner) {
                if (name == Service) {
                    OwnerChanged(newOwner);
                }
            });
    LookUp();
}

TSessionActivity::~TSessionActivity() {
    Forget();
}

void TSessionActivity::Await(const QDBusPendingCall& call, std::function<void(QDBusPendingCallWatcher&)> then) {
    AwaitAnswer(this, call, FAttempt, std::move(then));
}

void TSessionActivity::OwnerChanged(const QString& owner) {
    if (owner == FOwner) {
        // The session followed is still logind's.
        return;
    }
    if (owner.isEmpty()) {
        Forget();
        CountAsActive(QStringLiteral("logind left the system bus"));
        return;
    }
    qCInfo(lcSession, "logind is now %s; looking the session up again", qUtf8Printable(owner));
    LookUp();
}

void TSessionActivity::LookUp() {
    Forget();
    // Sent as a message: a proxy made for logind's well-known name would ask the bus daemon for the
    // name's owner at once and wait for the answer. The session is then reached at the owner's unique
    // name, for which a proxy asks nothing.
    QDBusMessage call =
        QDBusMessage::createMethodCall(Service, ManagerPath, ManagerInterface, QStringLiteral("GetSessionByPID"));
    call << static_cast<uint>(QCoreApplication::applicationPid());
    Await(FBus.asyncCall(call), [this](QDBusPendingCallWatcher& answer) { FoundByPid(answer); });
}

void TSessionActivity::FoundByPid(QDBusPendingCallWatcher& answer) {
    const QDBusPendingReply<QDBusObjectPath> reply = answer;
    if (!reply.isError()) {
        Follow(reply.reply().service(), reply.value().path());
        return;
    }
    if (NoLogind(reply.error())) {
        CountAsActive(QStringLiteral("no logind on the system bus (%1)").arg(Detail(reply.error())));
        return;
    }
    // Outside any session, as under the user's service manager. "auto" is the caller's own session
    // or, without one, its user's graphical session.
    qCDebug(lcSession, "this process is in no login session (%s); asking for the user's",
            qUtf8Printable(Detail(reply.error())));
    QDBusMessage call =
        QDBusMessage::createMethodCall(Service, ManagerPath, ManagerInterface, QStringLiteral("GetSession"));
    call << QStringLiteral("auto");
    Await(FBus.asyncCall(call), [this](QDBusPendingCallWatcher& answer) { FoundAuto(answer); });
}

void TSessionActivity::FoundAuto(QDBusPendingCallWatcher& answer) {
    const QDBusPendingReply<QDBusObjectPath> reply = answer;
    if (reply.isError()) {
        CountAsActive(NoLogind(reply.error())
                          ? QStringLiteral("no logind on the system bus (%1)").arg(Detail(reply.error()))
                          : QStringLiteral("this program runs in no login session, nor has its user one (%1)")
                                .arg(Detail(reply.error())));
        return;
    }
    Follow(reply.reply().service(), reply.value().path());
}

void TSessionActivity::Follow(const QString& owner, const QString& sessionPath) {
    // The answer comes from the unique name that owns logind now: the one whose signals count.
    FOwner = owner;
    FSessionPath = sessionPath;
    // Followed before Active is read, so that no change passes unheard. From any sender: a match on
    // logind's name would have the connection ask the bus daemon for its owner and wait;
    // OnPropertiesChanged checks the sender instead.
    FListening = FBus.connect(QString(), FSessionPath, PropertiesInterface, PropertiesChanged, {SessionInterface},
                              QString(), this, PropertiesChangedSlot);
    if (!FListening) {
        CountAsActive(
            QStringLiteral("cannot follow the login session %1 (%2)").arg(FSessionPath, Detail(FBus.lastError())));
        return;
    }
    FProperties = new TDBusPropertiesProxy(FOwner, FSessionPath, FBus, this);
    qCInfo(lcSession, "following the login session %s", qUtf8Printable(FSessionPath));
    ReadActive();
}

void TSessionActivity::ReadActive() {
    Await(FProperties->Get(SessionInterface, ActiveProperty),
          [this](QDBusPendingCallWatcher& answer) { ActiveRead(answer); });
}

void TSessionActivity::ActiveRead(QDBusPendingCallWatcher& answer) {
    const QDBusPendingReply<QDBusVariant> reply = answer;
    if (reply.isError()) {
        CountAsActive(
            QStringLiteral("cannot read whether the login session is active (%1)").arg(Detail(reply.error())));
        return;
    }
    const QVariant active = reply.value().variant();
    if (active.metaType() != QMetaType::fromType<bool>()) {
        CountAsActive(QStringLiteral("logind told the session's Active as %1, not as a boolean")
                          .arg(QString::fromLatin1(active.typeName())));
        return;
    }
    SetActive(active.toBool());
}

void TSessionActivity::OnPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                           const QStringList& invalidated, const QDBusMessage& message) {
    if (!FListening || message.service() != FOwner || message.path() != FSessionPath || interface != SessionInterface) {
        qCDebug(lcSession, "ignored a PropertiesChanged from %s for %s", qUtf8Printable(message.service()),
                qUtf8Printable(message.path()));
        return;
    }
    const auto active = changed.constFind(ActiveProperty);
    if (active != changed.constEnd()) {
        if (active->metaType() == QMetaType::fromType<bool>()) {
            SetActive(active->toBool());
        } else {
            qCInfo(lcSession, "logind told the session's Active as %s, not as a boolean; reading it again",
                   active->typeName());
            ReadActive();
        }
    } else if (invalidated.contains(ActiveProperty)) {
        ReadActive();
    }
}

void TSessionActivity::Forget() {
    ++FAttempt;
    if (FListening) {
        FBus.disconnect(QString(), FSessionPath, PropertiesInterface, PropertiesChanged, {SessionInterface}, QString(),
                        this, PropertiesChangedSlot);
        FListening = false;
    }
    delete std::exchange(FProperties, nullptr);
    FOwner.clear();
    FSessionPath.clear();
}

void TSessionActivity::CountAsActive(const QString& why) {
    qCInfo(lcSession, "%s; the session counts as active", qUtf8Printable(why));
    SetActive(true);
}

void TSessionActivity::SetActive(bool active) {
    if (active == FActive) {
        return;
    }
    FActive = active;
    const QString session = FSessionPath.isEmpty() ? QStringLiteral("the login session")
                                                   : QStringLiteral("the login session ") + FSessionPath;
    qCInfo(lcSession, "%s is %s", qUtf8Printable(session), active ? "active" : "inactive");
    Q_EMIT ActiveChanged(active);
}
