/*
 * Joins what the panel and monitors show with the settings held in the shared state, and carries
 * the user's changes back. A change passes through SettingOf, which finds the entry, and then
 * Changed, which tells the monitors, the settings keeper and the owner in turn. Setting a value
 * already held stops before Changed.
 */
#include "app/display_list.h"

#include "app/settings_keeper.h"
#include "core/translation.h"
#include "curve/manual_offset.h"
#include "display/monitors.h"
#include "display/sys_display.h"

#include <algorithm>

std::vector<TDisplayRow> TDisplayList::Rows() const {
    std::vector<TDisplayRow> rows;
    if (FPanel) {
        rows.push_back(
            {QString(), Translate("Built-in panel"), FPanel->ACBrightness(), TManualOffset(FState).Offset(), true, {}});
    }
    if (FMonitors) {
        for (const auto& monitor : FMonitors->List()) {
            // Looked up with find because [] would add an entry for each monitor merely listed;
            // one without an entry shows the defaults.
            const auto setting = FState.Monitors.find(monitor->Id());
            const TMonitorSetting own = setting != FState.Monitors.end() ? setting->second : TMonitorSetting{};
            rows.push_back({monitor->Id(), monitor->Name(), monitor->Shown(), own.Offset, own.Follows, {}});
        }
        // The empty id makes SettingOf refuse these rows.
        for (const TClosedMonitor& closed : FMonitors->Closed()) {
            rows.push_back({QString(), closed.Name, std::nullopt, 0, false, closed.Why});
        }
    }
    return rows;
}

TMonitorSetting* TDisplayList::SettingOf(const QString& id) {
    if (id.isEmpty() || !FMonitors ||
        std::none_of(FMonitors->List().begin(), FMonitors->List().end(),
                     [&id](const auto& monitor) { return monitor->Id() == id; })) {
        return nullptr;
    }
    // The first change to a listed monitor creates its entry here.
    return &FState.Monitors[id];
}

void TDisplayList::SetOffset(const QString& id, int offset) {
    if (TMonitorSetting* setting = SettingOf(id); setting != nullptr && setting->Offset != offset) {
        setting->Offset = std::clamp(offset, -100, 100);
        Changed();
    }
}

void TDisplayList::SetFollows(const QString& id, bool follows) {
    if (TMonitorSetting* setting = SettingOf(id); setting != nullptr && setting->Follows != follows) {
        setting->Follows = follows;
        Changed();
    }
}

// Needs FMonitors to be set, which a non-null result from SettingOf has already established.
void TDisplayList::Changed() {
    FMonitors->SettingChanged();
    FSettings.Changed();
    FChanged();
}
