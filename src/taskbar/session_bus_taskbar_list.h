#pragma once

#include "platform/daylume_service.h"
#include "taskbar/taskbar_list.h"

#include <QDBusConnection>
#include <QIcon>
#include <QLatin1String>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <vector>

// What the taskbar needs from the window it serves: the window's own icon, under the overlay, and
// a way to show another icon as the window's (the window's setWindowIcon).
struct TTaskbarWindow {
    QIcon Icon;
    std::function<void(const QIcon& icon)> SetIcon;
};

// The taskbar of a desktop session, over the session bus:
// - the progress goes out as the launcher entry's Update signal (com.canonical.Unity.LauncherEntry,
//   which KDE Plasma, Ubuntu Dock and Plank show) for application://daylume.desktop, from
//   LauncherEntryPath, with "progress" (0 .. 1), "progress-visible", "urgent" and "count-visible";
// - the overlay is laid onto the window's icon, which is shown as the window's instead;
// - the thumb buttons' clicks come in as ThumbButton calls on the program's TDaylumeService, which
//   asks this taskbar whether the button is on offer.
//
// The launcher entry has a fill, whether it is shown and an urgent flag, so the progress states
// become:
//   normal, paused  the fill is shown;
//   error           the fill is shown; the entry is never urgent, which docks show as a request for
//                   attention (bouncing, highlighting) for as long as it lasts: Game mode, which
//                   uses this state, is told by the overlay on the window's icon instead;
//   no progress     nothing is shown;
//   indeterminate   nothing is shown: the entry has no moving bar, and a fill would claim a place
//                   on the curve that this state says is not known.
// A completed count with its top bit set (a negative index, widened) or a total of 0 has no place
// to show either; a count past the total shows a full bar.
//
// The entry is sent only when what it shows changes, once per turn of the event loop however many
// operations changed it, and once more, cleared, when the taskbar goes away.
class TSessionBusTaskbarList final : public QObject, public TaskbarList {
    Q_OBJECT

public:
    static constexpr QLatin1String LauncherEntryPath{"/com/daylume/LauncherEntry"};
    static constexpr QLatin1String AppUri{"application://daylume.desktop"};
    // The most buttons a taskbar button carries.
    static constexpr std::uint32_t MaxThumbButtons = 7;

    // service: where the thumb buttons' clicks come in, for as long as this taskbar lives; none means
    // no clicks.
    TSessionBusTaskbarList(const QDBusConnection& sessionBus, TTaskbarWindow window, TDaylumeService* service = nullptr,
                           QObject* parent = nullptr);
    ~TSessionBusTaskbarList() override;

    // The session bus is there.
    bool Available() const override;
    // Clicks come from TDaylumeService::ThumbButton, for the ids of the buttons on offer.
    void SetOnThumbButtonClick(std::function<void(std::uint32_t iId)> handler) override;

    HRESULT HrInit() override;
    HRESULT SetProgressValue(HWND hwnd, std::uint64_t ullCompleted, std::uint64_t ullTotal) override;
    HRESULT SetProgressState(HWND hwnd, std::uint32_t tbpFlags) override;
    // Only the ids count: the desktop file names the actions and gives their pictures, so the
    // tips and the image list (ThumbBarSetImageList, E_NOTIMPL) stay with the program.
    HRESULT ThumbBarAddButtons(HWND hwnd, std::uint32_t cButtons, const THUMBBUTTON* pButton) override;
    // E_NOTIMPL when the window gave no way to set its icon. The same icon again (by
    // QIcon::cacheKey) leaves the window alone. The description has nowhere to go.
    HRESULT SetOverlayIcon(HWND hwnd, const HICON& hIcon, const QString& pszDescription) override;

    // The properties the launcher entry shows now.
    QVariantMap LauncherEntry() const;

private:
    void ScheduleUpdate();
    void SendUpdate(const QVariantMap& properties);
    bool TakeThumbButton(std::uint32_t iId);

    QDBusConnection FBus;
    TTaskbarWindow FWindow;
    QPointer<TDaylumeService> FService;
    QTimer FUpdateTimer;
    std::function<void(std::uint32_t iId)> FOnThumbButtonClick;

    std::uint32_t FProgressState = TBPF_NOPROGRESS;
    std::uint64_t FCompleted = 0;
    std::uint64_t FTotal = 0;
    QVariantMap FSent;  // what the docks were told last

    bool FOverlaySet = false;
    qint64 FOverlayKey = 0;

    std::vector<std::uint32_t> FButtonIds;  // the set on offer; empty until then
};
