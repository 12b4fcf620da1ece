#include "ui/curve_chart.h"

#include "core/app_state.h"

#include <QColor>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int Width = 215;
constexpr int Height = 151;

// The chart of a state on a transparent image of the window's chart size, so that every pixel the
// chart leaves alone stays at alpha 0.
QImage Render(const TAppState& state, qreal pixelRatio = 1.0) {
    QImage image(QSize(Width, Height) * pixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(pixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    DrawCurveChart(painter, QSizeF(Width, Height), state);
    painter.end();
    return image;
}

// Slots at 20, 60, 80 and 40 percent: points (0, 120.8), (53.75, 60.4), (107.5, 30.2), (161.25, 90.6).
TAppState FourSlots(std::int32_t index, std::uint8_t min, std::uint8_t max) {
    TAppState state;
    state.CurveValues = {20, 60, 80, 40};
    state.CurveIndex = index;
    state.BrightnessMin = min;
    state.BrightnessMax = max;
    return state;
}

QColor At(const QImage& image, int x, int y) {
    return image.pixelColor(x, y);
}

std::string Describe(const QColor& c) {
    return "argb(" + std::to_string(c.alpha()) + ", " + std::to_string(c.red()) + ", " + std::to_string(c.green()) +
           ", " + std::to_string(c.blue()) + ")";
}

}  // namespace

TEST(CurveChart, NoCurveLeavesTheImageUntouched) {
    TAppState state = FourSlots(0, 15, 85);
    state.CurveValues.clear();
    const QImage image = Render(state);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            ASSERT_EQ(qAlpha(image.pixel(x, y)), 0) << x << ", " << y;
        }
    }
}

TEST(CurveChart, LeavesThePainterAsItFoundIt) {
    QImage image(Width, Height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setBrush(Qt::green);
    const QPainter::RenderHints hints = painter.renderHints();
    DrawCurveChart(painter, QSizeF(Width, Height), FourSlots(2, 15, 85));
    EXPECT_EQ(painter.renderHints(), hints);
    EXPECT_EQ(painter.brush().color(), QColor(Qt::green));
    EXPECT_EQ(painter.compositionMode(), QPainter::CompositionMode_SourceOver);
}

TEST(CurveChart, GuideArcPeaksAtTheUpperLimit) {
    // Dot before the first slot and equal limits: around the apex there is nothing but the arc.
    for (const auto& [max, row] : {std::pair{85, 22}, std::pair{50, 75}}) {
        SCOPED_TRACE(max);
        const QImage image = Render(FourSlots(-1, std::uint8_t(max), std::uint8_t(max)));
        const QColor apex = At(image, 107, row);
        EXPECT_GT(apex.alpha(), 150) << Describe(apex);
        EXPECT_GT(apex.green(), 60) << Describe(apex);
        EXPECT_LT(apex.red(), 30) << Describe(apex);
        EXPECT_LT(apex.blue(), 30) << Describe(apex);
        EXPECT_EQ(At(image, 107, row - 3).alpha(), 0);
        EXPECT_EQ(At(image, 107, row + 3).alpha(), 0);
    }
}

struct DotCase {
    std::string name;
    std::int32_t index;
    int x, y;  // a pixel within two pixels of the dot's centre, clear of the guide arc
    int rimY;  // the pixel six or seven pixels straight above the centre
};

class CurveChartDot : public ::testing::TestWithParam<DotCase> {};

TEST_P(CurveChartDot, RedByDayBlueOutsideItFadingToALighterRim) {
    const DotCase& c = GetParam();
    const bool day = c.index >= 0 && c.index < 4;
    // Equal limits keep the fill off the dot.
    const QImage image = Render(FourSlots(c.index, 60, 60));
    const QColor centre = At(image, c.x, c.y);
    EXPECT_GT(centre.alpha(), 150) << Describe(centre);
    const int strong = day ? centre.red() : centre.blue();
    const int absent = day ? centre.blue() : centre.red();
    EXPECT_GT(strong, 200) << Describe(centre);
    EXPECT_GT(strong, centre.green() + 60) << Describe(centre);
    EXPECT_LT(absent, 40) << Describe(centre);

    // Towards the rim the dot has turned to its edge colour: yellow by day, cyan outside it. Beyond
    // the disc there is nothing.
    const QColor rim = At(image, c.x, c.rimY);
    EXPECT_GT(rim.green(), 200) << Describe(rim);
    EXPECT_LT(day ? rim.blue() : rim.red(), 40) << Describe(rim);
    EXPECT_EQ(At(image, c.x, c.rimY - 5).alpha(), 0);
}

// The guide arc runs through the first and the last point, so there the pixel looked at lies just
// below the centre, on the side away from the arc.
INSTANTIATE_TEST_SUITE_P(Indexes, CurveChartDot,
                         ::testing::Values(DotCase{"Within", 2, 107, 30, 24}, DotCase{"FirstSlot", 0, 0, 122, 113},
                                           DotCase{"BeforeTheFirstSlot", -1, 0, 122, 113},
                                           DotCase{"LastSlot", 3, 160, 92, 83},
                                           DotCase{"AfterTheLastSlot", 5, 160, 92, 83},
                                           DotCase{"IndexEqualToTheSlotCount", 4, 160, 92, 83}),
                         [](const ::testing::TestParamInfo<DotCase>& info) { return info.param.name; });

struct FillCase {
    std::string name;
    std::vector<std::uint8_t> values;
    std::uint8_t min, max;
    int x, y;
    bool filled;
};

class CurveChartFill : public ::testing::TestWithParam<FillCase> {};

// The fill covers where the closed curve and the tent under the guide arc overlap, and only while the
// lower limit is below the upper one. The dot sits on the first point, far from the pixels looked at.
TEST_P(CurveChartFill, CoversTheCurveInsideTheTent) {
    const FillCase& c = GetParam();
    TAppState state = FourSlots(-1, c.min, c.max);
    state.CurveValues = c.values;
    const QColor pixel = At(Render(state), c.x, c.y);
    if (c.filled) {
        EXPECT_GT(pixel.alpha(), 100) << Describe(pixel);
    } else {
        EXPECT_EQ(pixel.alpha(), 0) << Describe(pixel);
    }
}

INSTANTIATE_TEST_SUITE_P(Regions, CurveChartFill,
                         ::testing::Values(FillCase{"InsideBoth", {20, 60, 80, 40}, 15, 85, 100, 70, true},
                                           FillCase{"LimitsEqual", {20, 60, 80, 40}, 85, 85, 100, 70, false},
                                           FillCase{"LimitsReversed", {20, 60, 80, 40}, 90, 85, 100, 70, false},
                                           FillCase{"CurveAboveTheArc", {20, 60, 80, 40}, 15, 50, 107, 40, false},
                                           FillCase{"CurveBelowTheArc", {20, 60, 80, 40}, 15, 50, 100, 90, true},
                                           FillCase{"TentAboveTheCurve", {10, 30, 30, 10}, 15, 85, 107, 60, false},
                                           FillCase{"LowCurveUnderTheTent", {10, 30, 30, 10}, 15, 85, 80, 125, true}),
                         [](const ::testing::TestParamInfo<FillCase>& info) { return info.param.name; });

TEST(CurveChart, OneSlotDrawsTheArcThereAndBackWithoutAFill) {
    // The one point is (0, 75.5): the arc climbs to the apex and comes back the same way, the closed
    // curve through a single point has no inside.
    TAppState state = FourSlots(0, 15, 85);
    state.CurveValues = {50};
    const QImage image = Render(state);
    const QColor apex = At(image, 107, 22);
    EXPECT_GT(apex.alpha(), 100) << Describe(apex);
    EXPECT_GT(apex.green(), apex.red() + 40) << Describe(apex);
    EXPECT_GT(At(image, 0, 75).alpha(), 150);  // the dot
    for (const auto& [x, y] : {std::pair{60, 70}, std::pair{60, 40}, std::pair{150, 60}, std::pair{107, 100}}) {
        EXPECT_EQ(At(image, x, y).alpha(), 0) << x << ", " << y;
    }
}

TEST(CurveChart, FillIsWhiteAtTheApexAndTakesTheDotsEdgeColourAtTheRim) {
    // Near the apex the fill is close to white. Near the baseline it is close to the edge colour,
    // which follows the dot: yellow by day, cyan outside it.
    const QImage day = Render(FourSlots(0, 15, 85));
    const QImage night = Render(FourSlots(-1, 15, 85));
    for (const QImage* image : {&day, &night}) {
        const QColor top = At(*image, 104, 40);
        EXPECT_GT(top.red(), 220) << Describe(top);
        EXPECT_GT(top.green(), 220) << Describe(top);
        EXPECT_GT(top.blue(), 200) << Describe(top);
    }
    const QColor dayRim = At(day, 80, 100);
    const QColor nightRim = At(night, 80, 100);
    EXPECT_GT(dayRim.alpha(), 100) << Describe(dayRim);
    EXPECT_LT(dayRim.blue(), dayRim.red() - 80) << Describe(dayRim);
    EXPECT_GT(nightRim.alpha(), 100) << Describe(nightRim);
    EXPECT_LT(nightRim.red(), nightRim.blue() - 80) << Describe(nightRim);
}

TEST(CurveChart, HighDensityScreenShowsTheSameChart) {
    // The fill is put together off-screen; on a screen of twice the density it must still land on the
    // same spots as the arc and the dot. Each pixel of the ordinary image is compared with the mean of its four dense
    // pixels.
    const TAppState state = FourSlots(2, 15, 85);
    const QImage single = Render(state, 1.0);
    const QImage dense = Render(state, 2.0);
    ASSERT_EQ(dense.size(), QSize(2 * Width, 2 * Height));
    for (const auto& [x, y] : {std::pair{100, 70}, std::pair{80, 100}, std::pair{40, 100}, std::pair{130, 50},
                               std::pair{170, 40}, std::pair{150, 120}}) {
        SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
        const QColor a = At(single, x, y);
        int sum[4] = {};
        for (const auto& [dx, dy] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{0, 1}, std::pair{1, 1}}) {
            const QRgb p = dense.pixel(2 * x + dx, 2 * y + dy);  // premultiplied, so it can be averaged
            sum[0] += qAlpha(p);
            sum[1] += qRed(p);
            sum[2] += qGreen(p);
            sum[3] += qBlue(p);
        }
        const QColor b = QColor::fromRgba(qUnpremultiply(qRgba(sum[1] / 4, sum[2] / 4, sum[3] / 4, sum[0] / 4)));
        EXPECT_NEAR(a.alpha(), b.alpha(), 16) << Describe(a) << " " << Describe(b);
        EXPECT_NEAR(a.red(), b.red(), 16) << Describe(a) << " " << Describe(b);
        EXPECT_NEAR(a.green(), b.green(), 16) << Describe(a) << " " << Describe(b);
        EXPECT_NEAR(a.blue(), b.blue(), 16) << Describe(a) << " " << Describe(b);
    }
}
