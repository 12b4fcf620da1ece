#pragma once

#include "core/app_state.h"

#include <QObject>

#include <cstdint>

class QTimer;
class TSysDisplay;

// Plays the day's curve on the panel in fast motion, from its tenth slot on, one slot every
// StepMSecs, and then puts back the brightness the panel had. It runs from the event loop, so the
// window repaints and the tray, the minute timer and the desktop actions keep working meanwhile;
// whatever they set on the panel the next step overrides. The curve may be replaced while it plays:
// its length is looked at afresh at each step.
class TCurvePreview final : public QObject {
    Q_OBJECT

public:
    static constexpr int StepMSecs = 125;
    static constexpr std::size_t FirstSlot = 9;

    explicit TCurvePreview(const TAppState& state, QObject* parent = nullptr);

    bool Running() const { return FDisplay != nullptr; }
    // Saves the panel's brightness and shows the first slot. Finished comes when the play is over,
    // at once when the curve has no slot to play. Nothing while it runs already.
    void Play(TSysDisplay& display);
    // Ends the play now: the brightness is put back and Finished comes before this returns.
    void Stop();

Q_SIGNALS:
    void Finished();

private:
    void Step();

    const TAppState& FState;
    QTimer* FTimer = nullptr;
    TSysDisplay* FDisplay = nullptr;
    std::uint8_t FSaved = 0;
    std::size_t FNext = FirstSlot;
};
