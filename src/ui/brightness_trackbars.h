#pragma once

#include "app/daylume_view.h"

class QSlider;

// The window's three brightness trackbars (current, upper and lower limit), 0 to 100, stepping by
// the panel's levels, with their position following the thumb in a tool tip while one is dragged.
class TBrightnessTrackbars {
public:
    using TTrackbar = DaylumeView::TTrackbar;

    // The sliders of the window; gamma is the hidden gamma trackbar, whose thumb is followed too.
    TBrightnessTrackbars(QSlider* trackbarBrightCur, QSlider* trackbarBrightMax, QSlider* trackbarBrightMin,
                         QSlider* trackbarGamma);

    QSlider* Slider(TTrackbar trackbar) const;
    int Position(TTrackbar trackbar) const;
    // Clamps to 0..100, without running the slider's change handler: only the user's moves do.
    void SetPosition(TTrackbar trackbar, int position);
    // Steps of step percent, and input taken.
    void Enable(int step);
    // 0 shown and no input taken, without running the change handlers.
    void Disable();

private:
    QSlider* FCur;
    QSlider* FMax;
    QSlider* FMin;
};
