/*
 * Picks the backend from the bus's state at the moment of the call; a later connect or disconnect
 * does not swap the returned object.
 */
#include "taskbar/taskbar_list_factory.h"

#include "taskbar/taskbar_log.h"

#include <QDBusError>

std::unique_ptr<TaskbarList> CreateTaskbarList(const QDBusConnection& sessionBus, TTaskbarWindow window) {
    if (!sessionBus.isConnected()) {
        qCInfo(lcTaskbar) << "Taskbar: no session bus -" << sessionBus.lastError().message();
        return std::make_unique<TUnavailableTaskbarList>();
    }
    return std::make_unique<TSessionBusTaskbarList>(sessionBus, std::move(window));
}
