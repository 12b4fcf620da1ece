/*
 * Picks a taskbar backend once, at construction, and on each Refresh passes the shared state and
 * an icon lookup to UpdateTaskbarState.
 */
#include "app/taskbar_sync.h"

#include "taskbar/taskbar_state.h"
#include "taskbar/win7_taskbar.h"

TTaskbarSync::TTaskbarSync(const std::function<std::unique_ptr<TaskbarList>(TTaskbarWindow)>& createList,
                           std::function<void(const QIcon&)> setWindowIcon,
                           std::function<QIcon(const QString& name)> loadIcon, QObject* parent)
    : QObject(parent), FLoadIcon(std::move(loadIcon)) {
    std::unique_ptr<TaskbarList> list;
    if (createList) {
        // Reads the member, as loadIcon has already been moved from.
        const QIcon icon = FLoadIcon ? FLoadIcon(QStringLiteral("MAINICON")) : QIcon();
        list = createList(TTaskbarWindow{icon, std::move(setWindowIcon)});
    }
    if (!list) {
        list = std::make_unique<TUnavailableTaskbarList>();
    }
    FTaskBar = std::make_unique<TWin7TaskBar>(this, std::move(list));
}

// Defined here because deleting FTaskBar needs the complete TWin7TaskBar, which the header only
// forward-declares.
TTaskbarSync::~TTaskbarSync() = default;

void TTaskbarSync::Refresh(const TAppState& state) {
    UpdateTaskbarState(FTaskBar.get(), state,
                       [this](const QString& name) { return FLoadIcon ? FLoadIcon(name) : QIcon(); });
}
