#pragma once

#include "curve/adjustment_cycle.h"

#include <QDateTime>

#include <functional>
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
