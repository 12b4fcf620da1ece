#pragma once

#include "taskbar/session_bus_taskbar_list.h"
#include "taskbar/taskbar_list.h"

#include <QDBusConnection>

#include <memory>

// The one place that picks this session's taskbar: the session bus's launcher entry when the bus is
// connected, else none at all.
std::unique_ptr<TaskbarList> CreateTaskbarList(const QDBusConnection& sessionBus, TTaskbarWindow window);
