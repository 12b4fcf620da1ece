#include "taskbar/taskbar_list.h"

#include "taskbar/taskbar_log.h"

Q_LOGGING_CATEGORY(lcTaskbar, "daylume.taskbar")

// What a backend without the operation answers.
HRESULT TaskbarList::HrInit() {
    return E_NOTIMPL;
}

HRESULT TaskbarList::SetProgressValue(HWND, std::uint64_t, std::uint64_t) {
    return E_NOTIMPL;
}

HRESULT TaskbarList::SetProgressState(HWND, std::uint32_t) {
    return E_NOTIMPL;
}

HRESULT TaskbarList::SetOverlayIcon(HWND, const HICON&, const QString&) {
    return E_NOTIMPL;
}
