/*
 * Passes painting to the Painter callback, skipping an empty one, which would throw if called.
 */
#include "ui/chart_box.h"

void TChartBox::paintEvent(QPaintEvent*) {
    if (Painter) {
        Painter(*this);
    }
}
