/*
 * Translates the application's modes, curve position and button captions into calls on
 * TWin7TaskBar. UpdateTaskbarState passes on progress state, value and overlay in one go;
 * AddThumbButtons rebuilds the pictures and records held by the component, offers them and
 * connects clicks to the dispatcher. Both ignore the status codes, so they run the same way when
 * there is no taskbar.
 */
#include "taskbar/taskbar_state.h"

#include "taskbar/win7_taskbar.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>

namespace {

std::uint32_t ProgressState(bool pauseMode, bool gameMode) {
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

// Copies the tip with its terminating zero, cut to what fits; a cut never splits a surrogate pair.
void CopyTip(const QString& tip, char16_t (&szTip)[260]) {
    // One of the 260 units is kept for the zero, so room is 259. A 300-unit tip is cut to 259, or
    // to 258 when the unit at index 258 is a high surrogate whose partner would be lost.
    constexpr qsizetype room = std::extent_v<std::remove_reference_t<decltype(szTip)>> - 1;
    qsizetype length = std::min(tip.size(), room);
    if (length == room && tip.at(length - 1).isHighSurrogate()) {
        --length;
    }
    std::copy_n(tip.utf16(), length, szTip);
    szTip[length] = u'\0';
}

}  // namespace

void UpdateTaskbarState(TWin7TaskBar* taskBar, HWND hwnd, const TAppState& state,
                        const std::function<QIcon(const QString& name)>& loadIcon) {
    if (taskBar == nullptr) {
        return;
    }
    taskBar->SetProgressState(hwnd, ProgressState(state.PauseMode, state.GameMode));
    const auto completed = static_cast<std::uint64_t>(static_cast<std::int64_t>(state.CurveIndex));
    taskBar->SetProgressValue(hwnd, completed, state.CurveValues.size());
    // Has to run before the next call, which passes on whatever icon Overlay() then holds.
    taskBar->LoadOverlay(OverlayName(state.PauseMode, state.GameMode), loadIcon);
    taskBar->SetOverlayIcon(hwnd, taskBar->Overlay(), QStringLiteral("Overlay State"));
}

void AddThumbButtons(TWin7TaskBar* taskBar, HWND hwnd, const TThumbButtonSource& source) {
    if (taskBar == nullptr || !source.WindowVisible) {
        return;
    }
    TImageList& images = taskBar->ThumbImages();
    // Emptied first so that the pictures get indexes 0 to 3 again, matching iBitmap below;
    // otherwise a second call would add them as 4 to 7.
    images.Clear();
    for (const char* name : ThumbButtonBitmapNames) {
        images.Add(source.LoadBitmap ? source.LoadBitmap(QLatin1String(name)) : QImage());
    }
    taskBar->ThumbBarSetImageList(hwnd, &images);

    taskBar->ThumbButtons.assign(source.Tips.size(), THUMBBUTTON{});
    for (std::uint32_t i = 0; i < taskBar->ThumbButtons.size(); ++i) {
        THUMBBUTTON& button = taskBar->ThumbButtons[i];
        button.dwMask = THB_BITMAP | THB_TOOLTIP | THB_FLAGS;
        button.iId = i;
        button.iBitmap = i;
        CopyTip(source.Tips[i], button.szTip);
        button.dwFlags = THBF_ENABLED;
    }
    // The taskbar refuses a second set; that answer needs no handling.
    taskBar->ThumbBarAddButtons(hwnd, static_cast<std::uint32_t>(taskBar->ThumbButtons.size()),
                                taskBar->ThumbButtons.data());

    // A handler already assigned stays. The lambda keeps its own copy of the dispatcher, because
    // source is only borrowed for this call.
    if (!taskBar->OnClick() && source.Dispatcher) {
        taskBar->SetOnClick([dispatcher = source.Dispatcher](TWin7TaskBar& sender) {
            dispatcher(static_cast<int>(sender.ThumbButtonIndex()));
        });
    }
}
