/*
 * Turns the taskbar operations into launcher entry signals on the session bus and icon changes on
 * the window. The progress setters only store their values and start a zero-interval timer; when
 * it fires, the entry is worked out afresh from them and compared with FSent. The overlay does not
 * pass through the timer: it reaches the window within the call.
 */
#include "taskbar/session_bus_taskbar_list.h"

#include "taskbar/launcher_entry.h"
#include "taskbar/overlaid_icon.h"
#include "taskbar/taskbar_log.h"

#include <algorithm>

namespace {

// What the entry shows when there is nothing to show; also what it is left with at the end.
QVariantMap ClearedEntry() {
    return {{QStringLiteral("progress"), 0.0},
            {QStringLiteral("progress-visible"), false},
            {QStringLiteral("urgent"), false},
            {QStringLiteral("count-visible"), false}};
}

bool IsProgressState(std::uint32_t tbpFlags) {
    switch (tbpFlags) {
        case TBPF_NOPROGRESS:
        case TBPF_INDETERMINATE:
        case TBPF_NORMAL:
        case TBPF_ERROR:
        case TBPF_PAUSED:
            return true;
        default:
            return false;
    }
}

}  // namespace

// FSent starts as the cleared entry, so nothing goes out until there is something to show.
TSessionBusTaskbarList::TSessionBusTaskbarList(const QDBusConnection& sessionBus, TTaskbarWindow window,
                                               QObject* parent)
    : QObject(parent), FBus(sessionBus), FWindow(std::move(window)), FSent(ClearedEntry()) {
    FUpdateTimer.setSingleShot(true);
    FUpdateTimer.setInterval(0);
    connect(&FUpdateTimer, &QTimer::timeout, this, [this] {
        const QVariantMap entry = LauncherEntry();
        if (entry != FSent) {
            SendUpdate(entry);
        }
    });
}

TSessionBusTaskbarList::~TSessionBusTaskbarList() {
    // A dock may keep the last word of a program that is gone.
    const QVariantMap cleared = ClearedEntry();
    // Sent directly, because the timer goes with the object and a pending update would never fire.
    if (FSent != cleared) {
        SendUpdate(cleared);
    }
}

bool TSessionBusTaskbarList::Available() const {
    return FBus.isConnected();
}

bool TSessionBusTaskbarList::HrInit() {
    return true;
}

bool TSessionBusTaskbarList::SetProgressValue(std::uint64_t ullCompleted, std::uint64_t ullTotal) {
    FCompleted = ullCompleted;
    FTotal = ullTotal;
    ScheduleUpdate();
    return true;
}

bool TSessionBusTaskbarList::SetProgressState(std::uint32_t tbpFlags) {
    // A combination such as 2 | 4 = 6 matches no case, and the state stored before stays.
    if (!IsProgressState(tbpFlags)) {
        qCInfo(lcTaskbar) << "Taskbar: no progress state" << tbpFlags;
        return false;
    }
    FProgressState = tbpFlags;
    ScheduleUpdate();
    return true;
}

bool TSessionBusTaskbarList::SetOverlayIcon(const QIcon& hIcon, const QString&) {
    if (!FWindow.SetIcon) {
        return false;
    }
    // Every refresh of the taskbar button lands here; the window manager needs to hear only of changes.
    if (FOverlaySet && hIcon.cacheKey() == FOverlayKey) {
        return true;
    }
    // A null icon's cacheKey is 0, the same as the key's initial value, so this flag is what lets
    // a first null icon through.
    FOverlaySet = true;
    FOverlayKey = hIcon.cacheKey();
    // Built from the window's own icon each time, so a new overlay replaces the last one instead
    // of piling onto it.
    FWindow.SetIcon(OverlaidIcon(FWindow.Icon, hIcon));
    return true;
}

QVariantMap TSessionBusTaskbarList::LauncherEntry() const {
    QVariantMap entry = ClearedEntry();
    const bool shown = FProgressState == TBPF_NORMAL || FProgressState == TBPF_PAUSED || FProgressState == TBPF_ERROR;
    // A total of 0 must not reach the division below. With 36 of 144 the fraction is 0.25; 150 of
    // 144 gives about 1.04, which is cut to 1.0.
    const bool hasPlace = FTotal > 0 && (FCompleted >> 63) == 0;
    if (shown && hasPlace) {
        const double fraction = static_cast<double>(FCompleted) / static_cast<double>(FTotal);
        entry[QStringLiteral("progress")] = std::min(fraction, 1.0);
        entry[QStringLiteral("progress-visible")] = true;
    }
    return entry;
}

void TSessionBusTaskbarList::ScheduleUpdate() {
    // A timer already running is left alone, so a state and a value set in the same turn share one
    // signal.
    if (!FUpdateTimer.isActive()) {
        FUpdateTimer.start();
    }
}

void TSessionBusTaskbarList::SendUpdate(const QVariantMap& properties) {
    if (!FBus.send(LauncherEntryUpdate(LauncherEntryPath, AppUri, properties))) {
        qCInfo(lcTaskbar) << "Taskbar: cannot send the launcher entry -" << FBus.lastError().message();
        return;
    }
    qCDebug(lcTaskbar) << "Taskbar: launcher entry" << properties;
    // Recorded only after a successful send: after a failure the entry still differs from FSent,
    // and the next scheduled update tries again.
    FSent = properties;
}
