#include "taskbar/win7_taskbar.h"

#include "taskbar/taskbar_log.h"

TWin7TaskBar::TWin7TaskBar(QObject* owner, std::unique_ptr<TaskbarList> taskbar4)
    : QObject(owner), FTaskbar4(std::move(taskbar4)) {
    FIsWin7 = FTaskbar4 && FTaskbar4->Available();
    setObjectName(QStringLiteral("Win7NewTaskBar"));
    if (!FIsWin7) {
        qCInfo(lcTaskbar) << "Taskbar: none in this session; the taskbar button stays as it is";
        return;
    }
    HrInit();
}

void TWin7TaskBar::LoadOverlay(const QString& name, const std::function<QIcon(const QString& name)>& loadIcon) {
    if (name == FOverlayName && !FOverlayIcon.isNull()) {
        return;
    }
    FOverlayIcon = loadIcon ? loadIcon(name) : QIcon();
    FOverlayName = name;
}

HRESULT TWin7TaskBar::HrInit() {
    return FIsWin7 ? FTaskbar4->HrInit() : E_FAIL;
}

HRESULT TWin7TaskBar::SetProgressValue(HWND hwnd, std::uint64_t ullCompleted, std::uint64_t ullTotal) {
    return FIsWin7 ? FTaskbar4->SetProgressValue(hwnd, ullCompleted, ullTotal) : E_FAIL;
}

HRESULT TWin7TaskBar::SetProgressState(HWND hwnd, std::uint32_t tbpFlags) {
    return FIsWin7 ? FTaskbar4->SetProgressState(hwnd, tbpFlags) : E_FAIL;
}

HRESULT TWin7TaskBar::SetOverlayIcon(HWND hwnd, const HICON& hIcon, const QString& pszDescription) {
    return FIsWin7 ? FTaskbar4->SetOverlayIcon(hwnd, hIcon, pszDescription) : E_FAIL;
}
