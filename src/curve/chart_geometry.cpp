/*
 * Turns curve values, slot index and brightness limits into float coordinates for the chart, and
 * point lists into Bézier segments. ChartGeometry fixes the two scales first, because the slot
 * points, the arc's top and the dot are all computed from them. The spline functions choose each
 * segment's neighbours and leave its control points to AppendSegment. Nothing is kept between
 * calls.
 */
#include "curve/chart_geometry.h"

#include <cstddef>

namespace {

TChartPoint operator+(TChartPoint a, TChartPoint b) {
    return {a.X + b.X, a.Y + b.Y};
}
TChartPoint operator-(TChartPoint a, TChartPoint b) {
    return {a.X - b.X, a.Y - b.Y};
}
TChartPoint operator*(float k, TChartPoint p) {
    return {k * p.X, k * p.Y};
}

// Appends the segment from before to after: its two control points and its end point. prev and next
// are the neighbours of before and after along the spline.
void AppendSegment(std::vector<TChartPoint>& out, TChartPoint prev, TChartPoint before, TChartPoint after,
                   TChartPoint next, float tension) {
    // With a tension of 0.5 this is 1/6, so neighbours 60 apart move a control point by 10.
    const float k = tension / 3.0f;
    out.push_back(before + k * (after - prev));
    out.push_back(after - k * (next - before));
    out.push_back(after);
}

}  // namespace

TChartGeometry ChartGeometry(const std::vector<std::uint8_t>& curveValues, std::int32_t curveIndex,
                             std::uint8_t brightnessMin, std::uint8_t brightnessMax, float width, float height) {
    TChartGeometry g;
    g.Width = width;
    g.Height = height;
    const std::size_t n = curveValues.size();
    // Returning here avoids the division by zero below and keeps front() and back() off an empty
    // list.
    if (n == 0) {
        return g;
    }

    g.Sx = width / static_cast<float>(n);
    g.Sy = height / 100.0f;
    g.Points.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Y grows downwards, hence 100 minus the value: 75 on a chart 200 high lies at 25 * 2 =
        // 50.
        g.Points.push_back({static_cast<float>(i) * g.Sx, (100.0f - static_cast<float>(curveValues[i])) * g.Sy});
    }
    g.Apex = {width / 2.0f, height - static_cast<float>(brightnessMax) * g.Sy};

    const float r = ChartDotRadius;
    float pathSize = 2.0f * r;
    // Negative indexes must be caught before the cast below, which would turn -1 into a huge
    // number and put the dot on the last point.
    if (curveIndex < 0) {
        g.DotCentre = g.Points.front();
    } else if (static_cast<std::size_t>(curveIndex) >= n) {
        g.DotCentre = g.Points.back();
        pathSize += 1.0f;
    } else {
        g.DotCentre = g.Points[static_cast<std::size_t>(curveIndex)];
        g.Daytime = true;
    }
    g.DotRect = {g.DotCentre.X - r, g.DotCentre.Y - r, 2.0f * r, 2.0f * r};
    g.DotPathRect = {g.DotCentre.X - r, g.DotCentre.Y - r, pathSize, pathSize};

    g.DrawFill = brightnessMin < brightnessMax;
    return g;
}

std::vector<TChartPoint> CardinalSplineBeziers(std::span<const TChartPoint> points, float tension) {
    std::vector<TChartPoint> out;
    const std::size_t m = points.size();
    if (m == 0) {
        return out;
    }
    // The unsigned m - 1 relies on the empty case having returned already.
    out.reserve(3 * (m - 1) + 1);
    out.push_back(points[0]);
    for (std::size_t i = 0; i + 1 < m; ++i) {
        const TChartPoint prev = points[i == 0 ? 0 : i - 1];
        const TChartPoint next = points[i + 2 < m ? i + 2 : m - 1];
        AppendSegment(out, prev, points[i], points[i + 1], next, tension);
    }
    return out;
}

std::vector<TChartPoint> ClosedCardinalSplineBeziers(std::span<const TChartPoint> points, float tension) {
    std::vector<TChartPoint> out;
    const std::size_t m = points.size();
    if (m == 0) {
        return out;
    }
    out.reserve(3 * m + 1);
    out.push_back(points[0]);
    for (std::size_t i = 0; i < m; ++i) {
        // Adding m first keeps the unsigned index from wrapping below zero: for i = 0 and m = 5 it
        // gives 4, the last point.
        const TChartPoint prev = points[(i + m - 1) % m];
        const TChartPoint next = points[(i + 2) % m];
        AppendSegment(out, prev, points[i], points[(i + 1) % m], next, tension);
    }
    return out;
}
