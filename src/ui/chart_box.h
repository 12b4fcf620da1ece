#pragma once

#include <QWidget>

#include <functional>

// The paint box of the curve chart. The chart is drawn by whoever sets Painter.
class TChartBox final : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;
    std::function<void(QWidget&)> Painter;

protected:
    void paintEvent(QPaintEvent* event) override;
};
