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
    // What the window procedure does with a thumb button's notification.
    FTaskbar4->SetOnThumbButtonClick([this](std::uint32_t iId) {
        SetThumbButtonIndex(iId);
        Click();
    });
    HrInit();
    ThumbBarSetImageList(owner, &FThumbImages);
}

TWin7TaskBar::~TWin7TaskBar() {
    ThumbButtons.clear();
    if (FTaskbar4) {
        // A click still on its way must not reach a component that is gone.
        FTaskbar4->SetOnThumbButtonClick({});
    }
}

void TWin7TaskBar::LoadOverlay(const QString& name, const std::function<QIcon(const QString& name)>& loadIcon) {
    if (name == FOverlayName && !FOverlayIcon.isNull()) {
        return;
    }
    FOverlayIcon = loadIcon ? loadIcon(name) : QIcon();
    FOverlayName = name;
}

void TWin7TaskBar::Click() {
    // A copy: the handler may assign another one, or end the window and this component with it.
    const TClickEvent onClick = FOnClick;
    if (onClick) {
        onClick(*this);
    }
}

HRESULT TWin7TaskBar::HrInit() {
    return FIsWin7 ? FTaskbar4->HrInit() : E_FAIL;
}

HRESULT TWin7TaskBar::AddTab(HWND hwnd) {
    return FIsWin7 ? FTaskbar4->AddTab(hwnd) : E_FAIL;
}

HRESULT TWin7TaskBar::DeleteTab(HWND hwnd) {
    return FIsWin7 ? FTaskbar4->DeleteTab(hwnd) : E_FAIL;
}

HRESULT TWin7TaskBar::ActivateTab(HWND hwnd) {
    return FIsWin7 ? FTaskbar4->ActivateTab(hwnd) : E_FAIL;
}

HRESULT TWin7TaskBar::SetActiveAlt(HWND hwnd) {
    return FIsWin7 ? FTaskbar4->SetActiveAlt(hwnd) : E_FAIL;
}

HRESULT TWin7TaskBar::MarkFullscreenWindow(HWND hwnd, std::int32_t fFullscreen) {
    return FIsWin7 ? FTaskbar4->MarkFullscreenWindow(hwnd, fFullscreen) : E_FAIL;
}

HRESULT TWin7TaskBar::SetProgressValue(HWND hwnd, std::uint64_t ullCompleted, std::uint64_t ullTotal) {
    return FIsWin7 ? FTaskbar4->SetProgressValue(hwnd, ullCompleted, ullTotal) : E_FAIL;
}

HRESULT TWin7TaskBar::SetProgressState(HWND hwnd, std::uint32_t tbpFlags) {
    return FIsWin7 ? FTaskbar4->SetProgressState(hwnd, tbpFlags) : E_FAIL;
}

HRESULT TWin7TaskBar::RegisterTab(HWND hwndTab, HWND hwndMDI) {
    return FIsWin7 ? FTaskbar4->RegisterTab(hwndTab, hwndMDI) : E_FAIL;
}

HRESULT TWin7TaskBar::UnregisterTab(HWND hwndTab) {
    return FIsWin7 ? FTaskbar4->UnregisterTab(hwndTab) : E_FAIL;
}

HRESULT TWin7TaskBar::SetTabOrder(HWND hwndTab, HWND hwndInsertBefore) {
    return FIsWin7 ? FTaskbar4->SetTabOrder(hwndTab, hwndInsertBefore) : E_FAIL;
}

HRESULT TWin7TaskBar::SetTabActive(HWND hwndTab, HWND hwndMDI, std::uint32_t tbatFlags) {
    return FIsWin7 ? FTaskbar4->SetTabActive(hwndTab, hwndMDI, tbatFlags) : E_FAIL;
}

HRESULT TWin7TaskBar::ThumbBarAddButtons(HWND hwnd, std::uint32_t cButtons, const THUMBBUTTON* pButton) {
    return FIsWin7 ? FTaskbar4->ThumbBarAddButtons(hwnd, cButtons, pButton) : E_FAIL;
}

HRESULT TWin7TaskBar::ThumbBarUpdateButtons(HWND hwnd, std::uint32_t cButtons, const THUMBBUTTON* pButton) {
    return FIsWin7 ? FTaskbar4->ThumbBarUpdateButtons(hwnd, cButtons, pButton) : E_FAIL;
}

HRESULT TWin7TaskBar::ThumbBarSetImageList(HWND hwnd, HIMAGELIST himl) {
    return FIsWin7 ? FTaskbar4->ThumbBarSetImageList(hwnd, himl) : E_FAIL;
}

HRESULT TWin7TaskBar::SetOverlayIcon(HWND hwnd, const HICON& hIcon, const QString& pszDescription) {
    return FIsWin7 ? FTaskbar4->SetOverlayIcon(hwnd, hIcon, pszDescription) : E_FAIL;
}

HRESULT TWin7TaskBar::SetThumbnailTooltip(HWND hwnd, const QString& pszTip) {
    return FIsWin7 ? FTaskbar4->SetThumbnailTooltip(hwnd, pszTip) : E_FAIL;
}

HRESULT TWin7TaskBar::SetThumbnailClip(HWND hwnd, const QRect* prcClip) {
    return FIsWin7 ? FTaskbar4->SetThumbnailClip(hwnd, prcClip) : E_FAIL;
}

HRESULT TWin7TaskBar::SetTabProperties(HWND hwndTab, std::uint32_t stpFlags) {
    return FIsWin7 ? FTaskbar4->SetTabProperties(hwndTab, stpFlags) : E_FAIL;
}
