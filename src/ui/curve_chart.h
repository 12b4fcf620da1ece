#pragma once

class QPainter;
class QSizeF;
struct TAppState;

// Draws today's brightness curve onto painter over a chart area of the given size, anchored at the
// painter's origin: a guide arc from the curve's first point up to the upper brightness limit and
// down to its last point, a glowing dot at the current slot, and, while the lower limit is below the
// upper one, the curve as a translucent white shape faded towards its rim. Nothing else: no axes, no
// labels, no background, so whatever lies behind shows through. An empty curve draws nothing.
//
// area is the chart's whole client size, whatever part of it a paint event repaints: a partial
// repaint draws the same picture cut to that part, never a smaller one squeezed into it.
//
// Reads state.CurveValues, state.CurveIndex, state.BrightnessMin and state.BrightnessMax, nothing
// more, and writes nothing. The painter's settings are restored before it returns.
void DrawCurveChart(QPainter& painter, const QSizeF& area, const TAppState& state);
