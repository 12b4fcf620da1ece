/*
 * Translates the modes and the place on the curve into calls on the taskbar button. Each run
 * passes on the whole picture and remembers nothing of the last one; leaving out repeats is up to
 * the objects it calls.
 */
#include "taskbar/taskbar_state.h"

#include "taskbar/win7_taskbar.h"

#include <cstdint>

namespace {

std::uint32_t ProgressState(bool pauseMode, bool gameMode) {
    // Tested first, since either mode's own test below would otherwise hide that both are on.
    if (pauseMode && gameMode) {
        return TBPF_INDETERMINATE;
    }
    if (pauseMode) {
        return TBPF_PAUSED;
    }
    return gameMode ? TBPF_ERROR : TBPF_NORMAL;
}

// Game mode wins over Pause mode here, while the progress state shows both.
QString OverlayName(bool pauseMode, bool gameMode) {
    if (gameMode) {
        return QLatin1String(OverlayIconNames[2]);
    }
    return QLatin1String(pauseMode ? OverlayIconNames[1] : OverlayIconNames[0]);
}

}  // namespace

void UpdateTaskbarState(TWin7TaskBar* taskBar, const TAppState& state,
                        const std::function<QIcon(const QString& name)>& loadIcon) {
    if (taskBar == nullptr) {
        return;
    }
    taskBar->SetProgressState(ProgressState(state.PauseMode, state.GameMode));
    const auto completed = static_cast<std::uint64_t>(static_cast<std::int64_t>(state.CurveIndex));
    taskBar->SetProgressValue(completed, state.CurveValues.size());
    // Must come before SetOverlayIcon, which is handed whatever Overlay() holds by then.
    taskBar->LoadOverlay(OverlayName(state.PauseMode, state.GameMode), loadIcon);
    taskBar->SetOverlayIcon(taskBar->Overlay(), QStringLiteral("Overlay State"));
}
