/*
 * Lets starts of the program find each other over the session bus. ClaimInstance tries to register
 * the service name; a start that does not get it sends the owner one blocking call, Action with an
 * id or Show without one. The owner answers through the object that Export puts on the bus, whose
 * slots only queue the callbacks.
 */
#include "ui/single_instance.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QLoggingCategory>
#include <QTimer>

Q_LOGGING_CATEGORY(lcInstance, "daylume.instance")

TInstanceService::TInstanceService(std::function<void()> show, std::function<void(int)> action, QObject* parent)
    : QObject(parent), FShow(std::move(show)), FAction(std::move(action)) {}

bool TInstanceService::Export(QDBusConnection& bus) {
    return bus.isConnected() &&
           bus.registerObject(InstancePath, InstanceInterface, this, QDBusConnection::ExportScriptableSlots);
}

void TInstanceService::Show() {
    qCInfo(lcInstance, "shown for another start");
    // Queued so that the slot returns before the callback runs and the caller is not kept waiting
    // for it. With this as context, the callback is dropped if the service is destroyed first.
    QTimer::singleShot(0, this, [this] { FShow(); });
}

void TInstanceService::Action(int id) {
    qCInfo(lcInstance, "action %d from another start", id);
    QTimer::singleShot(0, this, [this, id] { FAction(id); });
}

std::optional<int> ActionFromArguments(const QStringList& arguments) {
    // The position in this list is the id sent to the other process, so the order must stay:
    // "--action=pause" gives 1. An unknown value is skipped, and a later valid argument still
    // counts.
    static const QStringList names{QStringLiteral("console"), QStringLiteral("pause"), QStringLiteral("game"),
                                   QStringLiteral("exit")};
    const QString prefix = QStringLiteral("--action=");
    for (const QString& argument : arguments) {
        if (argument.startsWith(prefix)) {
            const qsizetype index = names.indexOf(argument.mid(prefix.size()));
            if (index >= 0) {
                return static_cast<int>(index);
            }
        }
    }
    return std::nullopt;
}

TInstanceClaim ClaimInstance(QDBusConnection& bus, std::optional<int> action) {
    if (!bus.isConnected() || bus.interface() == nullptr) {
        qCInfo(lcInstance, "no session bus; a second Daylume could not be told apart");
        return TInstanceClaim::Claimed;
    }
    // Without queueing, a start that loses the name learns it at once instead of inheriting the
    // name later.
    const auto reply =
        bus.interface()->registerService(TInstanceService::ServiceName, QDBusConnectionInterface::DontQueueService,
                                         QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        return TInstanceClaim::Claimed;
    }
    QDBusMessage call =
        action ? QDBusMessage::createMethodCall(TInstanceService::ServiceName, TInstanceService::InstancePath,
                                                TInstanceService::InstanceInterface, QStringLiteral("Action"))
               : QDBusMessage::createMethodCall(TInstanceService::ServiceName, TInstanceService::InstancePath,
                                                TInstanceService::InstanceInterface, QStringLiteral("Show"));
    if (action) {
        call << *action;
    }
    // Blocks for up to 5000 ms. An error reply counts as NoAnswer just as a timeout does.
    const QDBusMessage answer = bus.call(call, QDBus::Block, 5000);
    if (answer.type() == QDBusMessage::ReplyMessage) {
        return TInstanceClaim::HandedOver;
    }
    qCWarning(lcInstance, "the running Daylume does not answer: %s", qUtf8Printable(answer.errorMessage()));
    return TInstanceClaim::NoAnswer;
}
