/*
 * Chooses the taskbar backend once, at creation: a connected session bus yields
 * TSessionBusTaskbarList; otherwise the bus error is logged and the caller gets an unavailable
 * taskbar, not a null pointer.
 */
#include "taskbar/taskbar_list_factory.h"

#include "taskbar/taskbar_log.h"

std::unique_ptr<TaskbarList> CreateTaskbarList(const QDBusConnection& sessionBus, TTaskbarWindow window,
                                               TDaylumeService* service) {
    if (!sessionBus.isConnected()) {
        qCInfo(lcTaskbar) << "Taskbar: no session bus -" << sessionBus.lastError().message();
        return std::make_unique<TUnavailableTaskbarList>();
    }
    return std::make_unique<TSessionBusTaskbarList>(sessionBus, std::move(window), service);
}
