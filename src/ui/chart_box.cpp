/*
 * Draws the curve chart through a callback and skips repaints by comparing a copy of its inputs
 * with the last.
 */
#include "ui/chart_box.h"

void TChartBox::paintEvent(QPaintEvent*) {
    if (Painter) {
        Painter(*this);
    }
}

void TChartBox::Refresh(const TAppState& state, bool force) {
    TInputs inputs{state.CurveValues, state.CurveIndex, state.BrightnessMin, state.BrightnessMax};
    if (force || inputs != FShown) {
        FShown = std::move(inputs);
        update();
    }
}
