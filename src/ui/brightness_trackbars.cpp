/*
 * Drives the three brightness sliders and shows a tool tip while a thumb is dragged. The gamma
 * slider gets only the tool tip and is not kept, so Enable and Disable leave it as it is.
 */
#include "ui/brightness_trackbars.h"

#include <QSignalBlocker>
#include <QSlider>
#include <QToolTip>

#include <algorithm>

TBrightnessTrackbars::TBrightnessTrackbars(QSlider* trackbarBrightCur, QSlider* trackbarBrightMax,
                                           QSlider* trackbarBrightMin, QSlider* trackbarGamma)
    : FCur(trackbarBrightCur), FMax(trackbarBrightMax), FMin(trackbarBrightMin) {
    for (QSlider* slider : {FCur, FMax, FMin, trackbarGamma}) {
        // sliderMoved comes only from dragging, so positions set by the program show no tip.
        QObject::connect(slider, &QSlider::sliderMoved, slider, [slider](int value) {
            // Takes the value as a percentage of the width: at 25 on a slider 200 wide the tip is
            // 50 pixels in, one slider height above the top edge.
            const QPoint above = slider->mapToGlobal(QPoint(slider->width() * value / 100, -slider->height()));
            QToolTip::showText(above, QString::number(value), slider);
        });
    }
}

QSlider* TBrightnessTrackbars::Slider(TTrackbar trackbar) const {
    switch (trackbar) {
        case TTrackbar::BrightMax:
            return FMax;
        case TTrackbar::BrightMin:
            return FMin;
        case TTrackbar::BrightCur:
            break;
    }
    return FCur;
}

int TBrightnessTrackbars::Position(TTrackbar trackbar) const {
    return Slider(trackbar)->value();
}

void TBrightnessTrackbars::SetPosition(TTrackbar trackbar, int position) {
    QSlider* slider = Slider(trackbar);
    // Holds back the slider's signals until the function returns; the thumb still moves.
    const QSignalBlocker blocker(slider);
    slider->setValue(std::clamp(position, 0, 100));
}

void TBrightnessTrackbars::Enable(int step) {
    for (QSlider* slider : {FCur, FMin, FMax}) {
        slider->setRange(0, 100);
        slider->setSingleStep(step);
        slider->setTickInterval(step);
        slider->setPageStep(step);
        slider->setEnabled(true);
    }
}

void TBrightnessTrackbars::Disable() {
    for (QSlider* slider : {FCur, FMin, FMax}) {
        const QSignalBlocker blocker(slider);
        slider->setValue(0);
        slider->setEnabled(false);
    }
}
