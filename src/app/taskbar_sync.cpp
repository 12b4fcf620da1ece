#include "app/taskbar_sync.h"

#include "app/daylume_view.h"
#include "taskbar/taskbar_state.h"
#include "taskbar/win7_taskbar.h"

TTaskbarSync::TTaskbarSync(const std::function<std::unique_ptr<TaskbarList>(TTaskbarWindow)>& createList,
                           std::function<void(const QIcon&)> setWindowIcon, TPictures pictures,
                           std::function<void(TCommand)> run, QObject* parent)
    : QObject(parent), FPictures(std::move(pictures)), FRun(std::move(run)) {
    std::unique_ptr<TaskbarList> list;
    if (createList) {
        const QIcon icon = FPictures.Icon ? FPictures.Icon(QStringLiteral("MAINICON")) : QIcon();
        list = createList(TTaskbarWindow{icon, std::move(setWindowIcon)});
    }
    if (!list) {
        list = std::make_unique<TUnavailableTaskbarList>();
    }
    FTaskBar = std::make_unique<TWin7TaskBar>(this, std::move(list));
}

TTaskbarSync::~TTaskbarSync() = default;

void TTaskbarSync::Refresh(const TAppState& state, const DaylumeView& view) {
    UpdateTaskbarState(FTaskBar.get(), this, state,
                       [this](const QString& name) { return FPictures.Icon ? FPictures.Icon(name) : QIcon(); });
    const std::array<QString, 4> tips = view.ModeButtonTexts();
    AddThumbButtons(FTaskBar.get(), this,
                    {view.IsShown(),
                     {tips[0], tips[1], tips[2], tips[3]},
                     [this](const QString& name) { return FPictures.Bitmap ? FPictures.Bitmap(name) : QImage(); },
                     [this](int index) {
                         if (const std::optional<TCommand> command = CommandForId(index)) {
                             FRun(*command);
                         }
                     }});
}
