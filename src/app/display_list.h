#pragma once

#include "app/daylume_view.h"
#include "core/app_state.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TMonitors;
class TSettingsKeeper;
class TSysDisplay;

// The displays as the user sees and steers them: the built-in panel and each external monitor,
// with what each shows and its own settings, and the changes of those settings (kept in the
// settings file, and at once applied).
class TDisplayList {
public:
    // panel and monitors: where their owner keeps them; either may hold nothing (none yet, or
    // gone). All must outlive this object. changed: a setting changed, and the rows with it.
    TDisplayList(TAppState& state, TSettingsKeeper& settings, const std::unique_ptr<TSysDisplay>& panel,
                 const std::unique_ptr<TMonitors>& monitors, std::function<void()> changed)
        : FState(state), FSettings(settings), FPanel(panel), FMonitors(monitors), FChanged(std::move(changed)) {}

    // The panel first, then the monitors in the order they were found.
    std::vector<TDisplayRow> Rows() const;
    // A monitor's offset (clamped to -100..100) and whether it follows; nothing for the panel or
    // an id no monitor has.
    void SetOffset(const QString& id, int offset);
    void SetFollows(const QString& id, bool follows);

private:
    TMonitorSetting* SettingOf(const QString& id);
    void Changed();

    TAppState& FState;
    TSettingsKeeper& FSettings;
    const std::unique_ptr<TSysDisplay>& FPanel;
    const std::unique_ptr<TMonitors>& FMonitors;
    std::function<void()> FChanged;
};
