#pragma once

#include "curve/adjustment_cycle.h"
#include "curve/curve_followers.h"

#include <QDateTime>

#include <functional>
#include <string>
#include <vector>

// The window as the cycle sees it; onQuery lets a test play the location script.
class FakeCycleWindow final : public CycleWindow {
public:
    void SetBrightCurPosition(int position) override { positions.push_back(position); }
    void DisplayInfo() override { ++displayInfoCalls; }
    void QueryInfo() override {
        ++queries;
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
    std::function<void()> onQuery;
};

// The monitors beside the panel as the cycle and the dimming see them: what each call asked, in
// order ("follow 40", "dim 15", "undim").
class RecordingFollowers final : public CurveFollowers {
public:
    void Follow(std::uint8_t value) override { calls.push_back("follow " + std::to_string(value)); }
    void SetDimmed(bool dimmed, std::uint8_t lower) override {
        calls.push_back(dimmed ? "dim " + std::to_string(lower) : std::string("undim"));
    }

    std::vector<std::string> calls;
};
