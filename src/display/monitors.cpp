/*
 * Holds the driven monitors and works out the brightness of each. Refresh matches the list against
 * the links just found, and Add connects a new monitor's signals and applies its first target.
 * Follow and SetDimmed store the curve value and the dimmed state, then Apply passes TargetFor's
 * result to the monitor. A value set elsewhere arrives in ChangedOutside and can become an offset
 * in the shared TAppState. PutBack sets FEnded, after which Refresh and Apply do nothing.
 */
#include "display/monitors.h"

#include "display/display_log.h"

#include <algorithm>
#include <cstdlib>

TMonitors::TMonitors(TAppState& state, QObject* parent, std::chrono::milliseconds answerBound)
    : QObject(parent), FState(state), FAnswerBound(answerBound) {}

TMonitors::~TMonitors() = default;

bool TMonitors::Add(std::unique_ptr<MonitorLink> link) {
    const int bus = link->I2cBus();
    // An unknown bus (-1) matches nothing, so two links without a known bus are both driven.
    const bool twice = bus >= 0 && std::any_of(FList.begin(), FList.end(),
                                               [bus](const auto& taken) { return taken->I2cBus() == bus; });
    if (twice) {
        qCInfo(lcDisplay, "monitor %s on i2c-%d is driven already; its second link is not used",
               qUtf8Printable(link->Name()), bus);
        return false;
    }
    qCInfo(lcDisplay, "external monitor %s (%s)", qUtf8Printable(link->Name()),
           qUtf8Printable(link->Device().isEmpty() ? link->Id() : link->Device()));
    auto monitor = std::make_unique<TMonitor>(std::move(link), nullptr, FAnswerBound);
    // The reference stays good while FList grows or is reordered: the list moves the unique_ptrs,
    // not the monitors they own.
    TMonitor& added = *monitor;
    connect(&added, &TMonitor::Took, this, &TMonitors::Changed);
    connect(&added, &TMonitor::ChangedOutside, this, [this, &added](int value) { ChangedOutside(added, value); });
    connect(&added, &TMonitor::Opened, this, [this, &added](int) {
        Q_EMIT Opened(added);
        // try_emplace leaves an existing entry alone, so a stored offset survives and
        // SettingsChanged is emitted only for a monitor that had no entry.
        if (FState.Monitors.try_emplace(added.Id()).second) {
            Q_EMIT SettingsChanged();
        }
        Q_EMIT Changed();
    });
    FList.push_back(std::move(monitor));
    Apply(added);
    return true;
}

void TMonitors::Refresh(TFoundMonitors found) {
    if (FEnded) {
        return;
    }
    for (const TClosedMonitor& closed : found.Closed) {
        // FSaid is not pruned: a closed monitor that disappears and returns with the same name and
        // reason is not logged again.
        if (std::find(FSaid.begin(), FSaid.end(), closed) == FSaid.end()) {
            qCWarning(lcDisplay, "monitor %s cannot be reached: %s", qUtf8Printable(closed.Name),
                      qUtf8Printable(closed.Why));
            FSaid.push_back(closed);
        }
    }
    // Compared before the move below empties found.Closed.
    const bool closedChanged = found.Closed != FClosed;
    FClosed = std::move(found.Closed);
    std::vector<std::unique_ptr<MonitorLink>>& links = found.Links;
    const auto same = [](const TMonitor& monitor, const MonitorLink& link) {
        return monitor.Id() == link.Id() && monitor.I2cBus() == link.I2cBus() && monitor.Device() == link.Device();
    };
    // A monitor that gave up is dropped even when its link is found again, so the last loop adds
    // it afresh through the new link.
    const auto kept = [&](const std::unique_ptr<TMonitor>& monitor) {
        return !monitor->GaveUp() &&
               std::any_of(links.begin(), links.end(), [&](const auto& link) { return same(*monitor, *link); });
    };
    // Partitioning, unlike remove_if, leaves the dropped monitors intact behind gone, so Leave can
    // still be called on them before the erase.
    const auto gone = std::stable_partition(FList.begin(), FList.end(), kept);
    const bool changed = gone != FList.end() || closedChanged;
    for (auto monitor = gone; monitor != FList.end(); ++monitor) {
        if ((*monitor)->StartValue() && !(*monitor)->GaveUp()) {
            qCInfo(lcDisplay, "monitor %s has gone", qUtf8Printable((*monitor)->Name()));
        }
        (*monitor)->Leave();
    }
    FList.erase(gone, FList.end());
    for (std::unique_ptr<MonitorLink>& link : links) {
        // FList is searched anew for each link, so a link repeated in the result matches the
        // monitor just added and is dropped.
        if (std::none_of(FList.begin(), FList.end(), [&](const auto& monitor) { return same(*monitor, *link); })) {
            Add(std::move(link));
        }
    }
    // Added monitors do not count here; they cause Changed themselves once they open.
    if (changed) {
        Q_EMIT Changed();
    }
}

void TMonitors::Recheck(const QString& device) {
    for (const auto& monitor : FList) {
        if (device.isEmpty() || monitor->Device() == device) {
            monitor->Recheck();
        }
    }
}

void TMonitors::ChangedOutside(const TMonitor& monitor, int value) {
    TMonitorSetting& own = FState.Monitors[monitor.Id()];
    // Against the curve, what the user chose elsewhere is an offset; while dimmed, or for a
    // monitor that does not follow, there is nothing to hold it against.
    if (!FEnded && !FDimmed && FCurve && own.Follows) {
        // With the curve at 60 and the monitor set to 75 the offset becomes 15, so TargetFor then
        // gives 75 again and the next curve step does not undo the user's choice.
        const int offset = std::clamp(value - int{*FCurve}, -100, 100);
        if (offset != own.Offset) {
            own.Offset = offset;
            qCInfo(lcDisplay, "monitor %s: its offset is %+d now", qUtf8Printable(monitor.Name()), offset);
            Q_EMIT SettingsChanged();
        }
    }
    Q_EMIT Changed();
}

void TMonitors::Follow(std::uint8_t value) {
    // Stored even while dimmed, so that the end of dimming applies the newest curve value.
    FCurve = value;
    if (!FDimmed) {
        for (const auto& monitor : FList) {
            Apply(*monitor, true);
        }
    }
}

void TMonitors::SetDimmed(bool dimmed, std::uint8_t lower) {
    FDimmed = dimmed;
    FLower = lower;
    for (const auto& monitor : FList) {
        // Without mayHold, so even a one-point difference is written when dimming starts or ends.
        Apply(*monitor);
    }
}

void TMonitors::SettingChanged() {
    for (const auto& monitor : FList) {
        Apply(*monitor);
    }
}

std::optional<int> TMonitors::TargetFor(const TMonitor& monitor) const {
    const auto setting = FState.Monitors.find(monitor.Id());
    const TMonitorSetting own = setting != FState.Monitors.end() ? setting->second : TMonitorSetting{};
    if (!own.Follows) {
        return std::nullopt;
    }
    if (FDimmed) {
        // A lower limit of 10 with an offset of -20 gives 0, not -10.
        return std::clamp(FLower + own.Offset, 0, 100);
    }
    if (!FCurve) {
        return std::nullopt;
    }
    return std::clamp(*FCurve + own.Offset, 0, 100);
}

void TMonitors::Apply(TMonitor& monitor, bool mayHold) {
    const std::optional<int> target = TargetFor(monitor);
    if (FEnded || !target) {
        return;
    }
    const std::optional<int> asked = monitor.Asked();
    const bool atLimit = FCurve && (*FCurve <= FState.BrightnessMin || *FCurve >= FState.BrightnessMax);
    // With Asked() at 50, a target of 51 is held back and 52 is written. At a curve limit the last
    // point is written too, as no later step would make up for it.
    if (mayHold && asked && std::abs(*target - *asked) < CurveStep && !atLimit) {
        return;
    }
    monitor.Set(*target);
}

bool TMonitors::PutBack(std::chrono::milliseconds bound) {
    // Set before anything is put back, so that a curve step or a late answer cannot write over a
    // start value.
    FEnded = true;
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (const auto& monitor : FList) {
        monitor->BeginPutBack();
    }
    bool all = true;
    for (const auto& monitor : FList) {
        // All monitors share one deadline: of a bound of 2000 ms, if the first takes 1500, the
        // second has 500 left. Once the time is used up, the rest are still asked, with zero.
        const auto left =
            std::max(std::chrono::steady_clock::duration::zero(), deadline - std::chrono::steady_clock::now());
        const bool back = monitor->FinishPutBack(std::chrono::duration_cast<std::chrono::milliseconds>(left));
        // One that never answered was never written to: it shows what it did.
        all = (back || !monitor->StartValue()) && all;
    }
    return all;
}
