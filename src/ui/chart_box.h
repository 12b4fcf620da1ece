#pragma once

#include "core/app_state.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

// The paint box of the curve chart. The chart is drawn by whoever sets Painter.
class TChartBox final : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;
    std::function<void(QWidget&)> Painter;

    // Asks for a paint when what the chart draws from has changed since the last one asked for
    // (most minutes change none of it), or always with force. A hidden chart is painted when it
    // shows again.
    void Refresh(const TAppState& state, bool force);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct TInputs {
        std::vector<std::uint8_t> Values;
        std::int32_t Index = 0;
        std::uint8_t Min = 0;
        std::uint8_t Max = 0;
        bool operator==(const TInputs&) const = default;
    };
    TInputs FShown;
};
