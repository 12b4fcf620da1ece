#pragma once

#include "core/app_state.h"
#include "taskbar/session_bus_taskbar_list.h"
#include "taskbar/taskbar_list.h"

#include <QIcon>
#include <QObject>

#include <functional>
#include <memory>

class TWin7TaskBar;

// The taskbar button kept in line with the program: the progress state and the overlay show the
// modes, the progress value the day's place on the curve.
class TTaskbarSync final : public QObject {
    Q_OBJECT

public:
    // createList: makes the taskbar's backend for the window (unset, or nullptr made: none, and
    // every operation fails quietly); setWindowIcon: how the backend changes the window's icon;
    // loadIcon: the program's icons by resource name (the window's, the overlays').
    TTaskbarSync(const std::function<std::unique_ptr<TaskbarList>(TTaskbarWindow)>& createList,
                 std::function<void(const QIcon&)> setWindowIcon, std::function<QIcon(const QString& name)> loadIcon,
                 QObject* parent = nullptr);
    ~TTaskbarSync() override;

    // Brings the button up to date with the state.
    void Refresh(const TAppState& state);

private:
    std::unique_ptr<TWin7TaskBar> FTaskBar;
    std::function<QIcon(const QString& name)> FLoadIcon;
};
