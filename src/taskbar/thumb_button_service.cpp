/*
 * Exposes a D-Bus slot that passes a button id to a handler and turns a refusal into an error
 * reply. Export has to succeed before calls can arrive over the bus.
 */
#include "taskbar/thumb_button_service.h"

#include "taskbar/taskbar_log.h"

#include <QDBusError>

TThumbButtonService::TThumbButtonService(THandler handler, QObject* parent)
    : QObject(parent), FHandler(std::move(handler)) {}

bool TThumbButtonService::Export(QDBusConnection& bus) {
    if (!bus.isConnected()) {
        qCInfo(lcTaskbar) << "Taskbar: no session bus for the thumb buttons -" << bus.lastError().message();
        return false;
    }
    if (!bus.registerObject(ObjectPath, this, QDBusConnection::ExportScriptableSlots)) {
        qCWarning(lcTaskbar) << "Taskbar: cannot put the thumb buttons' object at" << ObjectPath << "-"
                             << bus.lastError().message();
        return false;
    }
    return true;
}

void TThumbButtonService::ThumbButton(int id) {
    // The sign is tested before the cast, which would turn -1 into 4294967295. An empty FHandler
    // is not called and counts as a refusal.
    const bool taken = id >= 0 && FHandler && FHandler(static_cast<std::uint32_t>(id));
    if (!taken) {
        qCInfo(lcTaskbar) << "Taskbar: no thumb button" << id << "to run";
        // A direct C++ call has no D-Bus message to answer.
        if (calledFromDBus()) {
            sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("There is no thumb button %1").arg(id));
        }
    }
}
