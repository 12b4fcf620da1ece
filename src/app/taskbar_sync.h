#pragma once

#include "app/modes.h"
#include "core/app_state.h"
#include "taskbar/session_bus_taskbar_list.h"
#include "taskbar/taskbar_list.h"

#include <QIcon>
#include <QImage>
#include <QObject>

#include <functional>
#include <memory>

class DaylumeView;
class TWin7TaskBar;

// The taskbar button kept in line with the program: the progress state and the overlay show the
// modes, the progress value the day's place on the curve, and the thumb buttons (offered once the
// window is on the screen) run the commands.
class TTaskbarSync final : public QObject {
    Q_OBJECT

public:
    // The pictures by resource name: the overlays' icons, the thumb buttons' 16 × 16 bitmaps.
    struct TPictures {
        std::function<QIcon(const QString& name)> Icon;
        std::function<QImage(const QString& name)> Bitmap;
    };

    // createList: makes the taskbar's backend for the window (unset, or nullptr made: none, and
    // every operation fails quietly); setWindowIcon: how the backend changes the window's icon;
    // run: what a thumb button asks for.
    TTaskbarSync(const std::function<std::unique_ptr<TaskbarList>(TTaskbarWindow)>& createList,
                 std::function<void(const QIcon&)> setWindowIcon, TPictures pictures, std::function<void(TCommand)> run,
                 QObject* parent = nullptr);
    ~TTaskbarSync() override;

    // Brings the button up to date with the state, and offers the thumb buttons with the captions
    // the view shows while it is on the screen.
    void Refresh(const TAppState& state, const DaylumeView& view);

private:
    std::unique_ptr<TWin7TaskBar> FTaskBar;
    TPictures FPictures;
    std::function<void(TCommand)> FRun;
};
