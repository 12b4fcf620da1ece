/*
 * Drives the play with a single-shot timer that each step arms again, until the slots run out.
 */
#include "app/curve_preview.h"

#include "display/sys_display.h"

#include <QTimer>

TCurvePreview::TCurvePreview(const TAppState& state, QObject* parent) : QObject(parent), FState(state) {
    FTimer = new QTimer(this);
    FTimer->setSingleShot(true);
    FTimer->setInterval(StepMSecs);
    connect(FTimer, &QTimer::timeout, this, &TCurvePreview::Step);
}

void TCurvePreview::Play(TSysDisplay& display) {
    if (Running()) {
        return;
    }
    FDisplay = &display;
    FSaved = display.ACBrightness();
    FNext = FirstSlot;
    Step();
}

void TCurvePreview::Stop() {
    if (!Running()) {
        return;
    }
    FTimer->stop();
    // FDisplay is cleared before Finished goes out, so whoever reacts to it finds Running() false
    // and may start a new play, and another Stop() returns at once.
    TSysDisplay* display = std::exchange(FDisplay, nullptr);
    display->SetACBrightness(FSaved);
    Q_EMIT Finished();
}

void TCurvePreview::Step() {
    if (FNext >= FState.CurveValues.size()) {
        Stop();
        return;
    }
    FDisplay->SetACBrightness(FState.CurveValues[FNext++]);
    FTimer->start();
}
