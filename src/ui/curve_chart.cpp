#include "ui/curve_chart.h"

#include "core/app_state.h"
#include "curve/chart_geometry.h"

#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRadialGradient>
#include <QSizeF>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

// The chart's colours, as (alpha, red, green, blue).
const QColor GuideGreen(0, 100, 0, 255);
const QColor DayCentre(255, 0, 0, 200);
const QColor DayEdge(255, 255, 0, 160);
const QColor NightCentre(0, 0, 255, 200);
const QColor NightEdge(0, 255, 255, 120);
const QColor FillCentre(255, 255, 255, 180);

QPointF ToQt(TChartPoint p) {
    return {p.X, p.Y};
}

// A path through a Bézier point list as CardinalSplineBeziers lays it out.
void AddBeziers(QPainterPath& path, const std::vector<TChartPoint>& beziers) {
    for (std::size_t i = 1; i + 2 < beziers.size(); i += 3) {
        path.cubicTo(ToQt(beziers[i]), ToQt(beziers[i + 1]), ToQt(beziers[i + 2]));
    }
}

// The gradients blend in linear light rather than straight between the encoded values (gamma 2.2
// on the colour channels, alpha straight): the lighter colour reaches further in, so the dot glows
// with a small hot core instead of a broad dull one. Qt's gradients interpolate the encoded values,
// so the blend is laid down as enough stops that the straight pieces between them cannot be told
// from the curve.
QGradientStops GammaStops(const QColor& centre, const QColor& edge) {
    constexpr int Stops = 16;
    constexpr double Gamma = 2.2;
    const auto toLinear = [](int c) { return std::pow(c / 255.0, Gamma); };
    const auto fromLinear = [](double l) { return static_cast<float>(std::pow(l, 1.0 / Gamma)); };
    const std::array<double, 3> c0 = {toLinear(centre.red()), toLinear(centre.green()), toLinear(centre.blue())};
    const std::array<double, 3> c1 = {toLinear(edge.red()), toLinear(edge.green()), toLinear(edge.blue())};
    QGradientStops stops;
    stops.reserve(Stops + 1);
    for (int i = 0; i <= Stops; ++i) {
        const double t = static_cast<double>(i) / Stops;
        QColor c;
        c.setRgbF(fromLinear(c0[0] + (c1[0] - c0[0]) * t), fromLinear(c0[1] + (c1[1] - c0[1]) * t),
                  fromLinear(c0[2] + (c1[2] - c0[2]) * t),
                  static_cast<float>(centre.alphaF() + (edge.alphaF() - centre.alphaF()) * t));
        stops.append({t, c});
    }
    return stops;
}

void DrawGuideArc(QPainter& painter, const TChartGeometry& g) {
    const std::array<TChartPoint, 3> through = {g.Points.front(), g.Apex, g.Points.back()};
    QPainterPath arc(ToQt(through[0]));
    AddBeziers(arc, CardinalSplineBeziers(through, ChartTension));
    painter.strokePath(arc, QPen(GuideGreen, 1.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
}

// The dot's glow fades from the centre colour to the edge colour along every ray from the centre
// of its gradient ellipse to that ellipse. For a circle that is exactly what a radial gradient does.
// After the last slot the gradient's circle is half a pixel wider than the disc and sits half a
// pixel to the lower right, so the disc's rim never quite reaches the edge colour there.
void DrawDot(QPainter& painter, const TChartGeometry& g, const QColor& centre, const QColor& edge) {
    const QRectF pathRect(g.DotPathRect.Left, g.DotPathRect.Top, g.DotPathRect.Width, g.DotPathRect.Height);
    QRadialGradient gradient(pathRect.center(), pathRect.width() / 2.0);
    gradient.setStops(GammaStops(centre, edge));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(QRectF(g.DotRect.Left, g.DotRect.Top, g.DotRect.Width, g.DotRect.Height));
}

// The tent: the straight baseline from the first to the last point and the guide arc over it. The
// baseline runs there and back before the arc starts, which adds no area under the even-odd rule.
QPainterPath TentPath(const TChartGeometry& g, const std::vector<TChartPoint>& arc) {
    QPainterPath tent(ToQt(g.Points.front()));
    tent.setFillRule(Qt::OddEvenFill);
    tent.lineTo(ToQt(g.Points.back()));
    tent.lineTo(ToQt(g.Points.front()));
    AddBeziers(tent, arc);
    tent.closeSubpath();
    return tent;
}

// The tent's outline as a polygon: the arc cut into straight pieces that stray from it by no more
// than a quarter of a device pixel, closed by the baseline from the last point back to the first.
std::vector<QPointF> TentOutline(const std::vector<TChartPoint>& arc, double scale) {
    constexpr double Tolerance = 0.25;
    std::vector<QPointF> outline{ToQt(arc.front())};
    for (std::size_t i = 0; i + 3 < arc.size(); i += 3) {
        const QPointF p0 = ToQt(arc[i]), p1 = ToQt(arc[i + 1]), p2 = ToQt(arc[i + 2]), p3 = ToQt(arc[i + 3]);
        // A cubic cut into k equal steps of its parameter strays by at most 3/4 of its largest second
        // difference over k squared.
        const QPointF d1 = p0 - 2 * p1 + p2, d2 = p1 - 2 * p2 + p3;
        const double bend = std::max(std::hypot(d1.x(), d1.y()), std::hypot(d2.x(), d2.y())) * scale;
        const int pieces = std::clamp(static_cast<int>(std::ceil(std::sqrt(0.75 * bend / Tolerance))), 1, 256);
        for (int k = 1; k <= pieces; ++k) {
            const double t = static_cast<double>(k) / pieces, u = 1.0 - t;
            outline.push_back(u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3);
        }
    }
    return outline;  // the polygon closes from the last point back to the first
}

// The fill's brush fades from the fill centre at the apex to the edge colour on the tent's
// outline, along every ray from the apex. It is laid down as a fan of triangles from the apex, one
// per piece of the outline, each with a straight gradient from the apex to that piece: on any ray
// the fraction of the way to the outline is the same in both triangles beside it, so the fan has
// no visible joins.
//
// The fan goes into a layer of its own and is cut to shape there: first to the closed curve, then
// to the tent. Cutting the layer rather than clipping each triangle keeps the shape's rim
// antialiased without the hairline seams antialiased neighbouring triangles would leave.
void DrawFill(QPainter& painter, const TChartGeometry& g, const QColor& edge) {
    const QTransform& world = painter.worldTransform();
    const double scale = painter.device()->devicePixelRatio() *
                         std::sqrt(std::abs(world.m11() * world.m22() - world.m12() * world.m21()));
    const QSize layerSize(static_cast<int>(std::ceil(g.Width * scale)), static_cast<int>(std::ceil(g.Height * scale)));
    if (layerSize.isEmpty() || !(scale > 0.0)) {
        return;
    }
    QImage layer(layerSize, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(scale);
    layer.fill(Qt::transparent);

    const std::array<TChartPoint, 3> through = {g.Points.front(), g.Apex, g.Points.back()};
    const std::vector<TChartPoint> arc = CardinalSplineBeziers(through, ChartTension);
    const QPointF apex = ToQt(g.Apex);
    const double reach = 2.0 / scale;  // two device pixels past the outline for the rim's partly covered pixels

    const QGradientStops stops = GammaStops(FillCentre, edge);
    // Without antialiasing, triangles that share an edge share its pixels out between them, with
    // neither gaps nor double coverage; and where the pushed-out rims do overlap, replacing rather
    // than blending keeps the translucent colours from piling up.
    QPainter fan(&layer);
    fan.setCompositionMode(QPainter::CompositionMode_Source);
    fan.setPen(Qt::NoPen);
    const std::vector<QPointF> outline = TentOutline(arc, scale);
    for (std::size_t k = 0; k < outline.size(); ++k) {
        const QPointF a = outline[k];
        const QPointF b = outline[(k + 1) % outline.size()];
        const QPointF ab = b - a;
        const double abLength2 = QPointF::dotProduct(ab, ab);
        if (abLength2 <= 0.0) {
            continue;
        }
        const QPointF foot = a + ab * (QPointF::dotProduct(apex - a, ab) / abLength2);
        if (QLineF(apex, foot).length() < 1e-4) {
            continue;  // the piece runs through the apex: its triangle has no area
        }
        const auto pushed = [&](QPointF p) {
            const double d = QLineF(apex, p).length();
            return d > 0.0 ? p + (p - apex) * (reach / d) : p;
        };
        QLinearGradient gradient(apex, foot);
        gradient.setStops(stops);
        fan.setBrush(gradient);
        const std::array<QPointF, 3> triangle = {apex, pushed(a), pushed(b)};
        fan.drawPolygon(triangle.data(), static_cast<int>(triangle.size()));
    }

    // Everything outside a shape is the layer's rectangle and the shape together under the even-odd
    // rule; erasing that leaves the shape with an antialiased rim.
    const QRectF around = QRectF(0.0, 0.0, g.Width, g.Height).adjusted(-1.0, -1.0, 1.0, 1.0);
    QPainterPath curve(ToQt(g.Points.front()));
    curve.setFillRule(Qt::OddEvenFill);
    AddBeziers(curve, ClosedCardinalSplineBeziers(g.Points, ChartTension));
    curve.closeSubpath();
    QPainterPath tent = TentPath(g, arc);
    curve.addRect(around);
    tent.addRect(around);
    fan.setRenderHint(QPainter::Antialiasing);
    fan.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    fan.fillPath(curve, Qt::black);
    fan.fillPath(tent, Qt::black);
    fan.end();

    painter.drawImage(QPointF(0.0, 0.0), layer);
}

}  // namespace

void DrawCurveChart(QPainter& painter, const QSizeF& area, const TAppState& state) {
    const TChartGeometry g =
        ChartGeometry(state.CurveValues, state.CurveIndex, state.BrightnessMin, state.BrightnessMax,
                      static_cast<float>(area.width()), static_cast<float>(area.height()));
    if (!g.Drawable()) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    DrawGuideArc(painter, g);
    const QColor& edge = g.Daytime ? DayEdge : NightEdge;
    DrawDot(painter, g, g.Daytime ? DayCentre : NightCentre, edge);
    if (g.DrawFill) {
        DrawFill(painter, g, edge);
    }
    painter.restore();
}
