#pragma once

#include "taskbar/taskbar_list.h"

#include <QDBusConnection>
#include <QIcon>
#include <QLatin1String>
#include <QObject>
#include <QTimer>
#include <QVariantMap>

#include <cstdint>
#include <functional>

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
// - the overlay is laid onto the window's icon, which is shown as the window's instead.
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

    TSessionBusTaskbarList(const QDBusConnection& sessionBus, TTaskbarWindow window, QObject* parent = nullptr);
    ~TSessionBusTaskbarList() override;

    // The session bus is there.
    bool Available() const override;

    bool HrInit() override;
    bool SetProgressValue(std::uint64_t ullCompleted, std::uint64_t ullTotal) override;
    bool SetProgressState(std::uint32_t tbpFlags) override;
    // False when the window gave no way to set its icon. The same icon again (by QIcon::cacheKey)
    // leaves the window alone. The description has nowhere to go.
    bool SetOverlayIcon(const QIcon& hIcon, const QString& pszDescription) override;

    // The properties the launcher entry shows now.
    QVariantMap LauncherEntry() const;

private:
    void ScheduleUpdate();
    void SendUpdate(const QVariantMap& properties);

    QDBusConnection FBus;
    TTaskbarWindow FWindow;
    QTimer FUpdateTimer;

    std::uint32_t FProgressState = TBPF_NOPROGRESS;
    std::uint64_t FCompleted = 0;
    std::uint64_t FTotal = 0;
    QVariantMap FSent;  // what the docks were told last

    bool FOverlaySet = false;
    qint64 FOverlayKey = 0;
};
