/*
 * Each accepted bus call becomes a zero-delay timer that runs one of the two callbacks given at
 * construction, while an unknown id is refused before any timer exists.
 */
#include "platform/daylume_service.h"

#include "daylume_adaptor.h"
#include "platform/instance_log.h"

#include <QDBusError>
#include <QTimer>

TDaylumeService::TDaylumeService(std::function<void()> show, std::function<void(int id)> action, QObject* parent)
    : QObject(parent), FShow(std::move(show)), FAction(std::move(action)) {
    // The adaptor is a child: it goes with the object.
    new TDaylumeAdaptor(this);
}

bool TDaylumeService::Export(QDBusConnection& bus) {
    if (!bus.isConnected()) {
        return false;
    }
    // Only the child adaptor's interface is published, so this object's own slots are reached
    // through it.
    if (!bus.registerObject(ObjectPath, this, QDBusConnection::ExportAdaptors)) {
        qCWarning(lcInstance) << "cannot put the program's object at" << ObjectPath << "-" << bus.lastError().message();
        return false;
    }
    return true;
}

void TDaylumeService::Show() {
    qCInfo(lcInstance, "shown for another start");
    // With this object as context, a pending call is dropped if the object is destroyed first.
    QTimer::singleShot(0, this, [this] {
        if (FShow) {
            FShow();
        }
    });
}

void TDaylumeService::Action(int id) {
    // The ids must stay contiguous: 0 to 3 pass, -1 and 4 are refused.
    if (id < ActionConsole || id > ActionExit) {
        qCInfo(lcInstance, "no action %d to run", id);
        Refuse(QStringLiteral("There is no action %1").arg(id));
        return;
    }
    qCInfo(lcInstance, "action %d from another start", id);
    QTimer::singleShot(0, this, [this, id] {
        if (FAction) {
            FAction(id);
        }
    });
}

void TDaylumeService::Refuse(const QString& why) {
    // A direct C++ call has no message to answer.
    if (calledFromDBus()) {
        sendErrorReply(QDBusError::InvalidArgs, why);
    }
}
