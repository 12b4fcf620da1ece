#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

class QDBusMessage;
class QDBusPendingCall;
class QDBusPendingCallWatcher;
class QDBusServiceWatcher;
class TDBusPropertiesProxy;

// Whether this program's login session is the active one, the one whose seat the user sits at
// (another user's session, or a switch to a text console, makes it inactive), as systemd-logind
// (org.freedesktop.login1 on the system bus) tells in the session object's Active property.
//
// The session is found without waiting for any answer: logind is asked for the session of this
// process (Manager.GetSessionByPID); a process outside any session (started by the user's service
// manager, say) asks for the session "auto" instead, which logind resolves to the caller's own
// session or else to its user's graphical one. Active is then read and followed through
// PropertiesChanged on that session's object. Only logind's own signals count: one from another
// connection than the one that owns logind's name, or for another session's object, is ignored.
// When logind's owner changes (a restart) the session is looked up again.
//
// Without a system bus, without logind, without a session, or when logind's answer cannot be used,
// the session counts as active, since the user of a machine without logind still sits at its screen,
// and the reason is logged once.
class TSessionActivity : public QObject {
    Q_OBJECT

public:
    static inline const QString Service = QStringLiteral("org.freedesktop.login1");

    // systemBus: the system bus (a private one in tests); it need not be connected.
    explicit TSessionActivity(const QDBusConnection& systemBus, QObject* parent = nullptr);
    ~TSessionActivity() override;

    TSessionActivity(const TSessionActivity&) = delete;
    TSessionActivity& operator=(const TSessionActivity&) = delete;

    // True until logind has told otherwise, and whenever it cannot tell.
    bool Active() const { return FActive; }

Q_SIGNALS:
    // Active() changed.
    void ActiveChanged(bool active);

private Q_SLOTS:
    void OnPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated,
                             const QDBusMessage& message);

private:
    // Calls then with the finished call, unless the session has been looked up anew meanwhile.
    void Await(const QDBusPendingCall& call, std::function<void(QDBusPendingCallWatcher&)> then);
    void OwnerChanged(const QString& owner);
    void LookUp();
    void FoundByPid(QDBusPendingCallWatcher& answer);
    void FoundAuto(QDBusPendingCallWatcher& answer);
    void Follow(const QString& owner, const QString& sessionPath);
    void ReadActive();
    void ActiveRead(QDBusPendingCallWatcher& answer);
    // Forgets the session followed and every answer on its way.
    void Forget();
    void CountAsActive(const QString& why);
    void SetActive(bool active);

    QDBusConnection FBus;
    QDBusServiceWatcher* FWatcher = nullptr;
    unsigned FAttempt = 0;  // counts the look-ups, so that an answer to an earlier one is dropped
    QString FOwner;         // logind's unique name, once it named the session
    QString FSessionPath;
    bool FListening = false;
    bool FActive = true;
    TDBusPropertiesProxy* FProperties = nullptr;
};
