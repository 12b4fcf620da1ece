#pragma once

#include "curve/adjustment_cycle.h"

#include <QDateTime>

#include <functional>
#include <vector>

// The display as the cycle sees it, recording every write with the moment it happened.
class FakeCycleDisplay final : public CycleDisplay {
public:
    struct Write {
        QDateTime at;
        bool ac;  // false: battery (DC)
        int value;
        bool faded = false;
    };

    explicit FakeCycleDisplay(const Clock& clock) : FClock(clock) {}

    bool InScreenSaver() const override { return screenSaver; }
    bool InBattery() const override { return battery; }
    std::uint8_t ACBrightness() override { return ac; }
    void SetACBrightness(std::uint8_t value) override {
        ac = value;
        writes.push_back({FClock.Now(), true, value});
    }
    void FadeACBrightness(std::uint8_t value) override {
        ac = value;
        writes.push_back({FClock.Now(), true, value, true});
    }
    void SetDCBrightness(std::uint8_t value) override {
        dc = value;
        writes.push_back({FClock.Now(), false, value});
    }

    bool screenSaver = false;
    bool battery = false;
    std::uint8_t ac = 50;
    std::uint8_t dc = 50;
    std::vector<Write> writes;

private:
    const Clock& FClock;
};

// The window as the cycle sees it; onQuery lets a test play the location script.
class FakeCycleWindow final : public CycleWindow {
public:
    void SetBrightCurPosition(int position) override { positions.push_back(position); }
    void DisplayInfo() override { ++displayInfoCalls; }
    void QueryInfo(const QString& kwargs) override {
        ++queries;
        lastKwargs = kwargs;
        if (onQuery) {
            onQuery();
        }
    }

    void RefreshCurve() override {
        ++refreshes;
        if (onRefresh) {
            onRefresh();
        }
    }

    std::vector<int> positions;
    int displayInfoCalls = 0;
    int queries = 0;
    int refreshes = 0;
    std::function<void()> onRefresh;
    QString lastKwargs;
    std::function<void()> onQuery;
};
