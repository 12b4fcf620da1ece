/*
 * Forwards the button's operations to the session's taskbar and holds the overlay icon last
 * loaded. FIsWin7 is settled once, in the constructor, and guards each operation: the && stops
 * before FTaskbar4 is used, so a null pointer is not followed.
 */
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
    // A name whose load gave a null icon is asked for again on the next call, even though the name
    // is the same.
    if (name == FOverlayName && !FOverlayIcon.isNull()) {
        return;
    }
    FOverlayIcon = loadIcon ? loadIcon(name) : QIcon();
    FOverlayName = name;
}

bool TWin7TaskBar::HrInit() {
    return FIsWin7 && FTaskbar4->HrInit();
}

bool TWin7TaskBar::SetProgressValue(std::uint64_t ullCompleted, std::uint64_t ullTotal) {
    return FIsWin7 && FTaskbar4->SetProgressValue(ullCompleted, ullTotal);
}

bool TWin7TaskBar::SetProgressState(std::uint32_t tbpFlags) {
    return FIsWin7 && FTaskbar4->SetProgressState(tbpFlags);
}

bool TWin7TaskBar::SetOverlayIcon(const QIcon& hIcon, const QString& pszDescription) {
    return FIsWin7 && FTaskbar4->SetOverlayIcon(hIcon, pszDescription);
}
