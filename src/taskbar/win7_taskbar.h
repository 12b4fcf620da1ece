#pragma once

#include "taskbar/taskbar_list.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>

// The main window's taskbar button: the progress indicator and the overlay icon, over whichever
// TaskbarList this session has. When there is none (IsWindows7() false) every operation answers
// false and changes nothing, so the window's code runs the same everywhere.
class TWin7TaskBar final : public QObject {
public:
    // owner: the object that owns the component (the program's taskbar upkeep). taskbar4: the
    // session's taskbar; nullptr or an unavailable one means none. When there is one, creation
    // calls HrInit.
    TWin7TaskBar(QObject* owner, std::unique_ptr<TaskbarList> taskbar4);

    TWin7TaskBar(const TWin7TaskBar&) = delete;
    TWin7TaskBar& operator=(const TWin7TaskBar&) = delete;

    // Whether there is a taskbar to talk to: on this platform, whether the session bus is there.
    bool IsWindows7() const { return FIsWin7; }

    // The overlay icon last loaded; null at first.
    const QIcon& Overlay() const { return FOverlayIcon; }
    // Makes the icon of that name the overlay. The same name again keeps the icon already loaded,
    // which keeps its identity (QIcon::cacheKey), so the taskbar can tell that nothing changed.
    void LoadOverlay(const QString& name, const std::function<QIcon(const QString& name)>& loadIcon);

    // The taskbar's operations, each true when it reached the taskbar and the taskbar took it:
    // false without a taskbar, otherwise the taskbar's own answer. See TaskbarList for what each
    // one means.
    bool HrInit();
    bool SetProgressValue(std::uint64_t ullCompleted, std::uint64_t ullTotal);
    bool SetProgressState(std::uint32_t tbpFlags);
    bool SetOverlayIcon(const QIcon& hIcon, const QString& pszDescription);

private:
    std::unique_ptr<TaskbarList> FTaskbar4;
    bool FIsWin7 = false;
    QIcon FOverlayIcon;
    QString FOverlayName;
};
