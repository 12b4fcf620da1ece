#pragma once

#include "core/clock.h"
#include "curve/panel_port.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <vector>

// The panel as the cycle, the hand controls and the scripts reach it: levels 0, 10, ..., 100 unless
// a test lists others, and a record of every write, with the moment it happened when the fake has
// a clock to ask.
class FakePanel final : public PanelPort {
public:
    struct Write {
        QDateTime at;
        bool ac;  // false: battery (DC)
        int value;
        bool faded = false;
    };

    FakePanel() = default;
    explicit FakePanel(const Clock& clock) : FClock(&clock) {}

    bool InScreenSaver() const override { return screenSaver; }
    bool InBattery() const override { return battery; }
    bool CanSetBrightness() const override { return !levels.empty(); }
    int LevelsCount() const override { return static_cast<int>(levels.size()); }
    std::uint8_t Levels(int index) const override {
        return index >= 0 && index < LevelsCount() ? levels[static_cast<std::size_t>(index)] : 50;
    }
    // Stepping by levels is the hand controls' business, which are tested over the display component.
    int GetBrightnessIndex(int) const override {
        ADD_FAILURE() << "the fake panel does not look up level indexes";
        return -1;
    }
    std::uint8_t ACBrightness() override { return ac; }
    std::uint8_t LastACBrightness() const override { return ac; }
    void SetACBrightness(std::uint8_t value) override {
        ac = value;
        writes.push_back({Now(), true, value});
    }
    void FadeACBrightness(std::uint8_t value) override {
        ac = value;
        writes.push_back({Now(), true, value, true});
    }
    void SetDCBrightness(std::uint8_t value) override {
        dc = value;
        writes.push_back({Now(), false, value});
    }
    void SetBrightnessNor(std::uint8_t value) override { brightnessNor = value; }

    bool screenSaver = false;
    bool battery = false;
    std::vector<std::uint8_t> levels{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100};
    std::uint8_t ac = 50;
    std::uint8_t dc = 50;
    int brightnessNor = -1;  // -1: never set
    std::vector<Write> writes;

private:
    QDateTime Now() const { return FClock != nullptr ? FClock->Now() : QDateTime(); }

    const Clock* FClock = nullptr;
};
