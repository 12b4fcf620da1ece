#include "platform/single_instance.h"

#include "daylume_interface.h"
#include "platform/daylume_service.h"
#include "platform/instance_log.h"

#include <QDBusConnectionInterface>
#include <QDBusPendingReply>

Q_LOGGING_CATEGORY(lcInstance, "daylume.instance")

namespace {

// How long a later start waits for the running one to answer. A running Daylume in the middle of a
// location query (a slow network, a slow script) answers only when it is done.
constexpr int AnswerTimeoutMs = 15000;

}  // namespace

TInstanceClaim ClaimInstance(QDBusConnection& bus, std::optional<int> action, bool minimized) {
    if (!bus.isConnected() || bus.interface() == nullptr) {
        qCInfo(lcInstance, "no session bus; a second Daylume could not be told apart");
        return TInstanceClaim::Claimed;
    }
    // Twice: the running one may end between our claim and our call.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto reply =
            bus.interface()->registerService(TDaylumeService::ServiceName, QDBusConnectionInterface::DontQueueService,
                                             QDBusConnectionInterface::DontAllowReplacement);
        if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
            return TInstanceClaim::Claimed;
        }
        if (minimized && !action) {
            qCInfo(lcInstance, "Daylume is already running; a minimized start leaves its window as it is");
            return TInstanceClaim::HandedOver;
        }
        TDaylumeInterface running(TDaylumeService::ServiceName, TDaylumeService::ObjectPath, bus);
        running.setTimeout(AnswerTimeoutMs);
        QDBusPendingReply<> answer = action ? running.Action(*action) : running.Show();
        answer.waitForFinished();
        if (!answer.isError()) {
            return TInstanceClaim::HandedOver;
        }
        switch (answer.error().type()) {
            case QDBusError::NoReply:
            case QDBusError::Timeout:
            case QDBusError::TimedOut:
                // The request waits in its queue; the running one takes it when its work is done.
                qCInfo(lcInstance, "the running Daylume is busy: %s", qUtf8Printable(answer.error().message()));
                return TInstanceClaim::Busy;
            case QDBusError::ServiceUnknown:
            case QDBusError::UnknownObject:
                qCInfo(lcInstance, "the running Daylume has gone: %s", qUtf8Printable(answer.error().message()));
                continue;
            default:
                qCWarning(lcInstance, "the running Daylume does not answer: %s",
                          qUtf8Printable(answer.error().message()));
                return TInstanceClaim::NoAnswer;
        }
    }
    return TInstanceClaim::NoAnswer;
}
