/*
 * Defines the taskbar's log category and the refusing defaults, so that a backend overrides only
 * the operations it can carry out.
 */
#include "taskbar/taskbar_list.h"

#include "taskbar/taskbar_log.h"

Q_LOGGING_CATEGORY(lcTaskbar, "daylume.taskbar")

// What a backend without the operation answers.
bool TaskbarList::HrInit() {
    return false;
}

bool TaskbarList::SetProgressValue(std::uint64_t, std::uint64_t) {
    return false;
}

bool TaskbarList::SetProgressState(std::uint32_t) {
    return false;
}

bool TaskbarList::SetOverlayIcon(const QIcon&, const QString&) {
    return false;
}
