/*
 * Pins the chart layout to hand-computed coordinates: slot values are scaled onto a 215 x 151
 * area, with y growing downwards, and the results are compared within a small tolerance. Two
 * parameterized suites vary one input each, the current index for the dot and the two limits for
 * the apex and fill. The spline tests are independent of that layout and check the Bezier point
 * lists built from plain points.
 */
#include "curve/chart_geometry.h"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <string>
#include <vector>

// GoogleTest finds this printer through the argument's type, so it stays outside the unnamed
// namespace; failed comparisons of points then show coordinates.
void PrintTo(const TChartPoint& p, std::ostream* os) {
    *os << "(" << p.X << ", " << p.Y << ")";
}

namespace {

// Float arithmetic in a different order may land a few units in the last place away.
constexpr float Tolerance = 1e-4f;

// Each message carries the other coordinate, so a miss on one axis still tells which point it was.
void ExpectPoint(const TChartPoint& actual, float x, float y) {
    EXPECT_NEAR(actual.X, x, Tolerance) << "y " << actual.Y;
    EXPECT_NEAR(actual.Y, y, Tolerance) << "x " << actual.X;
}

void ExpectRect(const TChartRect& actual, float left, float top, float width, float height) {
    EXPECT_NEAR(actual.Left, left, Tolerance);
    EXPECT_NEAR(actual.Top, top, Tolerance);
    EXPECT_NEAR(actual.Width, width, Tolerance);
    EXPECT_NEAR(actual.Height, height, Tolerance);
}

const std::vector<std::uint8_t> FourSlots = {20, 60, 80, 40};

}  // namespace

// The width is shared among the slots, 215 / 4 = 53.75, and the height among 100 units, 151 / 100
// = 1.51. A value of 20 thus lies at 151 - 20 * 1.51 = 120.8, and the upper limit 85 puts the apex
// at 22.65.
TEST(ChartGeometry, FourSlotsOnTheWindowsChartArea) {
    const TChartGeometry g = ChartGeometry(FourSlots, 2, 15, 85, 215.0f, 151.0f);
    ASSERT_TRUE(g.Drawable());
    EXPECT_NEAR(g.Sx, 53.75f, Tolerance);
    EXPECT_NEAR(g.Sy, 1.51f, Tolerance);
    ASSERT_EQ(g.Points.size(), 4u);
    ExpectPoint(g.Points[0], 0.0f, 120.8f);
    ExpectPoint(g.Points[1], 53.75f, 60.4f);
    ExpectPoint(g.Points[2], 107.5f, 30.2f);
    ExpectPoint(g.Points[3], 161.25f, 90.6f);  // a step short of the right edge
    ExpectPoint(g.Apex, 107.5f, 22.65f);
    ExpectPoint(g.DotCentre, 107.5f, 30.2f);
    ExpectRect(g.DotRect, 98.5f, 21.2f, 18.0f, 18.0f);
    ExpectRect(g.DotPathRect, 98.5f, 21.2f, 18.0f, 18.0f);
    EXPECT_TRUE(g.Daytime);
    EXPECT_TRUE(g.DrawFill);
}

TEST(ChartGeometry, NoCurveNoChart) {
    const TChartGeometry g = ChartGeometry({}, 0, 15, 85, 215.0f, 151.0f);
    EXPECT_FALSE(g.Drawable());
    EXPECT_TRUE(g.Points.empty());
}

// With a single slot the step is the full width, yet its point stays at the left edge.
TEST(ChartGeometry, OneSlotSpansTheWholeWidth) {
    const TChartGeometry g = ChartGeometry({50}, 0, 15, 85, 215.0f, 151.0f);
    EXPECT_NEAR(g.Sx, 215.0f, Tolerance);
    ASSERT_EQ(g.Points.size(), 1u);
    ExpectPoint(g.Points[0], 0.0f, 75.5f);
    ExpectPoint(g.DotCentre, 0.0f, 75.5f);
    EXPECT_TRUE(g.Daytime);
}

TEST(ChartGeometry, ValuesFromBottomEdgeToAboveTheTop) {
    // 255 only comes from a script; it lies above the chart and is clipped when painted.
    const TChartGeometry g = ChartGeometry({0, 100, 255}, 0, 15, 85, 215.0f, 151.0f);
    EXPECT_NEAR(g.Points[0].Y, 151.0f, Tolerance);
    EXPECT_NEAR(g.Points[1].Y, 0.0f, Tolerance);
    // 151 - 255 * 1.51 = -234.05: the geometry does not clamp the value.
    EXPECT_NEAR(g.Points[2].Y, -234.05f, Tolerance);
}

struct DotCase {
    std::string name;
    std::vector<std::uint8_t> values;
    // May lie outside the curve; onPoint is the slot the dot then falls back to, the first or the
    // last.
    std::int32_t index;
    std::size_t onPoint;
    bool daytime;
    // Side of the gradient's ellipse: 18 like the disc, but 19 once the index is past the last
    // slot.
    float pathSize;
};

class ChartDot : public ::testing::TestWithParam<DotCase> {};

TEST_P(ChartDot, SitsOnItsSlotWithItsColoursAndGradientEllipse) {
    const DotCase& c = GetParam();
    const TChartGeometry g = ChartGeometry(c.values, c.index, 15, 85, 215.0f, 151.0f);
    // Stops before the lookup below could read past the points.
    ASSERT_LT(c.onPoint, g.Points.size());
    const TChartPoint centre = g.Points[c.onPoint];
    EXPECT_EQ(g.DotCentre, centre);
    EXPECT_EQ(g.Daytime, c.daytime);
    // The disc is 18 x 18 around the point whatever the case; only the gradient's ellipse changes.
    ExpectRect(g.DotRect, centre.X - 9.0f, centre.Y - 9.0f, 18.0f, 18.0f);
    ExpectRect(g.DotPathRect, centre.X - 9.0f, centre.Y - 9.0f, c.pathSize, c.pathSize);
}

// Daytime holds for indexes 0 to 3 of the four slots; 4, the slot count itself, already counts as
// after the curve. The INT_MIN and INT_MAX rows cover the ends of the index range. The names
// become part of the test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Indexes, ChartDot,
                         ::testing::Values(DotCase{"BeforeTheFirstSlot", FourSlots, -1, 0, false, 18.0f},
                                           DotCase{"FarBeforeTheFirstSlot", FourSlots, INT_MIN, 0, false, 18.0f},
                                           DotCase{"FirstSlotRightAfterStart", FourSlots, 0, 0, true, 18.0f},
                                           DotCase{"LastSlot", FourSlots, 3, 3, true, 18.0f},
                                           DotCase{"IndexEqualToTheSlotCount", FourSlots, 4, 3, false, 19.0f},
                                           DotCase{"AfterTheLastSlot", FourSlots, 5, 3, false, 19.0f},
                                           DotCase{"FarAfterTheLastSlot", FourSlots, INT_MAX, 3, false, 19.0f},
                                           DotCase{"OneSlotAfterIt", {50}, 2, 0, false, 19.0f},
                                           DotCase{"OneSlotIndexOne", {50}, 1, 0, false, 19.0f}),
                         [](const ::testing::TestParamInfo<DotCase>& info) { return info.param.name; });

struct LimitsCase {
    std::uint8_t min;
    std::uint8_t max;
    float apexY;
    bool fill;
};

class ChartLimits : public ::testing::TestWithParam<LimitsCase> {};

// The apex height follows the upper limit alone: for 90 and 40 it is 151 - 40 * 1.51 = 90.6. The
// fill needs the lower limit strictly below the upper one.
TEST_P(ChartLimits, ApexHeightAndFill) {
    const LimitsCase& c = GetParam();
    const TChartGeometry g = ChartGeometry(FourSlots, 2, c.min, c.max, 215.0f, 151.0f);
    ExpectPoint(g.Apex, 107.5f, c.apexY);
    EXPECT_EQ(g.DrawFill, c.fill);
}

INSTANTIATE_TEST_SUITE_P(Limits, ChartLimits,
                         ::testing::Values(LimitsCase{15, 85, 22.65f, true},   // the defaults
                                           LimitsCase{0, 100, 0.0f, true},     // apex on the top edge
                                           LimitsCase{0, 0, 151.0f, false},    // on the bottom edge, equal limits
                                           LimitsCase{60, 60, 60.4f, false},   // equal
                                           LimitsCase{90, 40, 90.6f, false},   // reversed
                                           LimitsCase{59, 60, 60.4f, true}));  // just below

// Three points give 1 + 3 * 2 = 7 entries: the start, then two control points and an end per
// segment. At an end the missing neighbour is the point itself, so the first control point is (3,
// 3) / 6 = (0.5, 0.5).
TEST(CardinalSpline, OpenSplineRepeatsItsEndPoints) {
    const std::vector<TChartPoint> points = {{0, 0}, {3, 3}, {6, 0}};
    // Tension 0.5: each control point lies a sixth of the neighbours' difference from its point.
    const std::vector<TChartPoint> expected = {{0, 0}, {0.5f, 0.5f}, {2, 3}, {3, 3}, {4, 3}, {5.5f, 0.5f}, {6, 0}};
    const std::vector<TChartPoint> actual = CardinalSplineBeziers(points, 0.5f);
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        ExpectPoint(actual[i], expected[i].X, expected[i].Y);
    }
}

TEST(CardinalSpline, ClosedSplineWrapsAroundToTheFirstPoint) {
    // A square: every side bulges outwards by the same amount, the last side included.
    const std::vector<TChartPoint> square = {{0, 0}, {6, 0}, {6, 6}, {0, 6}};
    // Four sides give 1 + 3 * 4 = 13 entries, the first point repeated at the end. The corner (0,
    // 0) has the neighbours (0, 6) and (6, 0), whose difference over six is (1, -1); added it
    // gives the second entry, subtracted the last control point (-1, 1).
    const std::vector<TChartPoint> expected = {{0, 0}, {1, -1}, {5, -1}, {6, 0},  {7, 1},  {7, 5}, {6, 6},
                                               {5, 7}, {1, 7},  {0, 6},  {-1, 5}, {-1, 1}, {0, 0}};
    const std::vector<TChartPoint> actual = ClosedCardinalSplineBeziers(square, 0.5f);
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        ExpectPoint(actual[i], expected[i].X, expected[i].Y);
    }
}

// A lone point has no open segment and comes back as it is, while the closed form makes one
// segment from the point to itself, hence four copies.
TEST(CardinalSpline, TooFewPoints) {
    const TChartPoint p{2, 5};
    EXPECT_TRUE(CardinalSplineBeziers({}, 0.5f).empty());
    EXPECT_TRUE(ClosedCardinalSplineBeziers({}, 0.5f).empty());
    EXPECT_EQ(CardinalSplineBeziers(std::vector<TChartPoint>{p}, 0.5f), std::vector<TChartPoint>{p});
    EXPECT_EQ(ClosedCardinalSplineBeziers(std::vector<TChartPoint>{p}, 0.5f), std::vector<TChartPoint>(4, p));
}
