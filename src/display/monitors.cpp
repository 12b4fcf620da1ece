#include "display/monitors.h"

#include "display/display_log.h"

#include <algorithm>

TMonitors::TMonitors(TAppState& state, QObject* parent) : QObject(parent), FState(state) {}

TMonitors::~TMonitors() = default;

bool TMonitors::Add(std::unique_ptr<MonitorLink> link) {
    const int bus = link->I2cBus();
    const bool twice = bus >= 0 && std::any_of(FList.begin(), FList.end(),
                                               [bus](const auto& taken) { return taken->I2cBus() == bus; });
    if (twice) {
        qCInfo(lcDisplay, "monitor %s on i2c-%d is driven already; its second link is not used",
               qUtf8Printable(link->Name()), bus);
        return false;
    }
    auto monitor = std::make_unique<TMonitor>(std::move(link));
    TMonitor& added = *monitor;
    connect(&added, &TMonitor::Took, this, &TMonitors::Changed);
    connect(&added, &TMonitor::Opened, this, [this, &added](int) {
        Q_EMIT Opened(added);
        if (FState.Monitors.try_emplace(added.Id()).second) {
            Q_EMIT SettingAdded();
        }
        Q_EMIT Changed();
    });
    FList.push_back(std::move(monitor));
    Apply(added);
    return true;
}

void TMonitors::AddLinks(std::vector<std::unique_ptr<MonitorLink>> links) {
    for (std::unique_ptr<MonitorLink>& link : links) {
        Add(std::move(link));
    }
}

void TMonitors::Follow(std::uint8_t value) {
    FCurve = value;
    if (!FDimmed) {
        for (const auto& monitor : FList) {
            Apply(*monitor);
        }
    }
}

void TMonitors::SetDimmed(bool dimmed, std::uint8_t lower) {
    FDimmed = dimmed;
    FLower = lower;
    for (const auto& monitor : FList) {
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
        return std::clamp(FLower + own.Offset, 0, 100);
    }
    if (!FCurve) {
        return std::nullopt;
    }
    return std::clamp(*FCurve + own.Offset, 0, 100);
}

void TMonitors::Apply(TMonitor& monitor) {
    if (FEnded) {
        return;
    }
    if (const std::optional<int> target = TargetFor(monitor)) {
        monitor.Set(*target);
    }
}

bool TMonitors::PutBack(std::chrono::milliseconds bound) {
    FEnded = true;
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (const auto& monitor : FList) {
        monitor->BeginPutBack();
    }
    bool all = true;
    for (const auto& monitor : FList) {
        const auto left =
            std::max(std::chrono::steady_clock::duration::zero(), deadline - std::chrono::steady_clock::now());
        const bool back = monitor->FinishPutBack(std::chrono::duration_cast<std::chrono::milliseconds>(left));
        // One that never answered was never written to: it shows what it did.
        all = (back || !monitor->StartValue()) && all;
    }
    return all;
}
