#pragma once

#include <cstdint>
#include <span>
#include <vector>

// Where everything of the curve chart lies, worked out apart from any painting so that it can be
// checked number by number. All of it is 32-bit float, in the chart's own coordinates: origin at
// its top left corner, y growing downwards.

struct TChartPoint {
    float X = 0.0f;
    float Y = 0.0f;

    friend bool operator==(const TChartPoint&, const TChartPoint&) = default;
};

struct TChartRect {
    float Left = 0.0f;
    float Top = 0.0f;
    float Width = 0.0f;
    float Height = 0.0f;

    friend bool operator==(const TChartRect&, const TChartRect&) = default;
};

// Tension of every spline the chart draws: the guide arc, the tent that bounds the fill, the fill.
inline constexpr float ChartTension = 0.5f;
// Radius of the position dot.
inline constexpr float ChartDotRadius = 9.0f;

// One paint's worth of chart geometry.
struct TChartGeometry {
    float Width = 0.0f;   // chart area
    float Height = 0.0f;  // chart area
    float Sx = 0.0f;      // horizontal step per slot: Width / slot count
    float Sy = 0.0f;      // vertical step per percent: Height / 100

    // One point per slot: x = i * Sx, y = (100 - value) * Sy. The last one lies a step short of the
    // right edge; values above 100 lie above the top edge. Empty when there is no curve, and then
    // nothing at all is drawn.
    std::vector<TChartPoint> Points;
    // Top of the guide arc: the middle of the width at the height of the upper brightness limit.
    TChartPoint Apex;

    // The position dot. Its gradient is laid out over DotPathRect, its disc fills DotRect (18 x 18
    // around DotCentre). After the last slot the gradient's ellipse is 19 x 19, one pixel larger to
    // the right and bottom than the disc, which moves its centre half a pixel off the disc's.
    TChartPoint DotCentre;
    TChartRect DotPathRect;
    TChartRect DotRect;
    bool Daytime = false;  // day colours while the index lies on the curve, night colours before or after it

    // The filled curve shape is drawn only while the lower brightness limit is below the upper one.
    bool DrawFill = false;

    bool Drawable() const { return !Points.empty(); }
};

// The geometry for the curve values, the current slot index and the brightness limits (percent)
// on a chart area of width x height.
//
// The index is read the way the adjustment cycle sets it: below 0 is before the first slot (dot on
// the first point), above the slot count is after the last (dot on the last point). An index equal
// to the slot count only occurs when a script has swapped in a shorter curve since the index was
// set; there is no point to put the dot on, so it counts as after the last slot as well.
TChartGeometry ChartGeometry(const std::vector<std::uint8_t>& curveValues, std::int32_t curveIndex,
                             std::uint8_t brightnessMin, std::uint8_t brightnessMax, float width, float height);

// A cardinal spline through points as cubic Bézier segments, in the layout of a Bézier point list:
// the first point, then for each segment its two control points and its end point. The segment
// from P[i] to P[i+1] has control points
//     P[i] + (tension / 3) * (P[i+1] - P[i-1])   and   P[i+1] - (tension / 3) * (P[i+2] - P[i]).
// The open spline repeats its end points where the neighbour is missing, giving 3 (m - 1) + 1
// points for m points. The closed one wraps around and returns to the first point through one more
// segment, giving 3 m + 1 points. No points give an empty list, one point gives just that point
// (closed: four copies of it).
std::vector<TChartPoint> CardinalSplineBeziers(std::span<const TChartPoint> points, float tension);
std::vector<TChartPoint> ClosedCardinalSplineBeziers(std::span<const TChartPoint> points, float tension);
