// What one paint of the curve chart costs at the most slots a day has, at five-minute slots (288) and
// at one-minute slots (1440), on the window's chart size: guide arc, dot and the filled curve, the
// way the window repaints it once a minute.

#include "core/app_state.h"
#include "ui/curve_chart.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>

namespace {

void BM_DrawCurveChart(benchmark::State& state) {
    TAppState app;
    app.BrightnessMin = 15;
    app.BrightnessMax = 85;
    const int slots = static_cast<int>(state.range(0));
    for (int i = 0; i < slots; ++i) {
        // A day's bell from the lower to the upper limit.
        const double x = (i - (slots - 1) / 2.0) / (slots / 5.0);
        app.CurveValues.push_back(static_cast<std::uint8_t>(std::lround(15.0 + 70.0 * std::exp(-x * x))));
    }
    app.CurveIndex = slots / 2;

    QImage image(215, 151, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        DrawCurveChart(painter, QSizeF(215.0, 151.0), app);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    if (qAlpha(image.pixel(107, 100)) == 0) {
        state.SkipWithError("the chart's fill is missing");
    }
}
BENCHMARK(BM_DrawCurveChart)->ArgName("slots")->Arg(288)->Arg(1440)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Painting on an image needs the GUI side of Qt, but no screen.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
