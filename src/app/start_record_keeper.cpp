#include "app/start_record_keeper.h"

#include "app/app_log.h"
#include "display/monitor.h"
#include "display/monitors.h"
#include "display/sys_display.h"

#include <algorithm>

void TStartRecordKeeper::Adopt(TSysDisplay& display) {
    if (FPath.isEmpty()) {
        return;
    }
    const TStartRecord record(FPath);
    FDevice = display.DeviceName();
    if (const std::optional<TStartBrightness> left = record.Left(FDevice)) {
        const TBRIGHTNESS& found = display.StartupBrightness();
        qCInfo(lcApp,
               "the last run ended without putting the panel back: its brightness at start (AC %d%%, DC %d%%) is "
               "put back at the end of this one, not the %d%%/%d%% the panel shows",
               left->AC, left->DC, found.ucACBrightness, found.ucDCBrightness);
        display.SetStartupBrightness(static_cast<std::uint8_t>(left->AC), static_cast<std::uint8_t>(left->DC));
    }
    // Read before this run's record replaces it.
    FLeftMonitors = record.LeftMonitors();
    const TBRIGHTNESS& startup = display.StartupBrightness();
    FPanel = {startup.ucACBrightness, startup.ucDCBrightness};
    FAdopted = true;
    Keep();
}

void TStartRecordKeeper::Keep() const {
    // A monitor left unmended that has not answered yet stays in the record for a later run.
    std::map<QString, int> monitors = FLeftMonitors;
    for (const auto& [id, value] : FMonitors) {
        monitors[id] = value;
    }
    TStartRecord(FPath).Keep(FDevice, FPanel, monitors);
}

void TStartRecordKeeper::AdoptMonitor(TMonitor& monitor) {
    if (!FAdopted) {
        return;
    }
    if (const auto left = FLeftMonitors.find(monitor.Id()); left != FLeftMonitors.end()) {
        qCInfo(lcApp,
               "the last run ended without putting monitor %s back: its brightness at start (%d%%) is put back at "
               "the end of this one",
               qUtf8Printable(monitor.Name()), left->second);
        monitor.SetStartValue(left->second);
        FLeftMonitors.erase(left);
    }
    if (const auto seen = FMonitors.find(monitor.Id()); seen != FMonitors.end()) {
        // Back after it went: what it shows now is what this run gave it.
        monitor.SetStartValue(seen->second);
    } else if (const std::optional<int> start = monitor.StartValue()) {
        FMonitors[monitor.Id()] = *start;
        Keep();
    }
}

void TStartRecordKeeper::PutBack(TSysDisplay& panel, TMonitors* monitors, std::chrono::milliseconds bound) const {
    const bool monitorsBack = monitors == nullptr || monitors->PutBack(bound);
    // What a killed run left for monitors that were not there this time, and the start values of
    // monitors that went during this one, wait for a run that finds them.
    std::map<QString, int> left = FLeftMonitors;
    for (const auto& [id, value] : FMonitors) {
        const auto here = [&id](const auto& monitor) { return monitor->Id() == id; };
        if (monitors == nullptr || std::none_of(monitors->List().begin(), monitors->List().end(), here)) {
            left[id] = value;
        }
    }
    if (!panel.PutBack() || !monitorsBack) {
        qCWarning(lcApp,
                  "a display's brightness at start could not be put back; the start record stays for the "
                  "next start");
    } else if (!FPath.isEmpty() && left.empty()) {
        TStartRecord(FPath).Remove();
    } else if (!FPath.isEmpty()) {
        // The panel's part is done (no panel is named).
        TStartRecord(FPath).Keep(QString(), {}, left);
    }
}
