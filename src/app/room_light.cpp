/*
 * Turns sensor readings into FState.AmbientShift. Readings and the settle timer both end in Took,
 * which arms the timer for the next step and emits Moved when the stored shift differs; a hand
 * move writes the shift directly. Session and screen saver changes meet in ClaimOrRelease, which
 * does nothing until Begin has made a sensor. FClock gives the one time base for all of it.
 */
#include "app/room_light.h"

#include "app/app_log.h"
#include "platform/light_sensor.h"
#include "platform/session_activity.h"

#include <algorithm>

TRoomLight::TRoomLight(TAppState& state, TCreateLightSensor createSensor, TCreateSessionActivity createSession,
                       QObject* parent, const TAmbientTuning& tuning)
    : QObject(parent),
      FState(state),
      FCreateSensor(std::move(createSensor)),
      FCreateSession(std::move(createSession)),
      FLight(tuning) {
    FClock.start();
    FSettle.setSingleShot(true);
    // A step can come due with no new reading: the timer then asks the light again at the time the
    // last step named.
    connect(&FSettle, &QTimer::timeout, this, [this] { Took(FLight.Settle(Now())); });
}

TRoomLight::~TRoomLight() = default;

void TRoomLight::Begin() {
    if (FSensor || !FState.AmbientLight || !FCreateSensor) {
        return;
    }
    FSensor = FCreateSensor();
    if (!FSensor) {
        return;
    }
    // Connected before ClaimOrRelease claims the sensor, so that the first level already has a
    // receiver.
    connect(FSensor.get(), &TLightSensor::Level, this,
            [this](double value, bool vendorUnits) { Took(FLight.Reading(value, vendorUnits, Now())); });
    connect(FSensor.get(), &TLightSensor::AvailabilityChanged, this, [this](bool available) {
        qCInfo(lcApp, "the ambient light sensor %s", available ? "is there" : "has gone");
        if (!available) {
            // Stopped first, so that no step left from the lost sensor runs on the light after its
            // reset.
            FSettle.stop();
            if (FLight.Reset()) {
                FState.AmbientShift = 0;
                Q_EMIT Moved();
            }
        }
    });
    if (FCreateSession) {
        FSession = FCreateSession();
    }
    if (FSession) {
        connect(FSession.get(), &TSessionActivity::ActiveChanged, this, &TRoomLight::ClaimOrRelease);
    }
    ClaimOrRelease();
}

void TRoomLight::ScreenSaverChanged(bool running) {
    FScreenSaver = running;
    ClaimOrRelease();
}

void TRoomLight::HandMoved() {
    // While a mode holds the panel, the hand was no difference to the curve (see TManualOffset).
    if (!FSensor || FState.PauseMode || FState.GameMode) {
        return;
    }
    // The shift moves into the user's offset, so their sum stays the same: offset 10 and shift 15
    // become 25 and 0. The clamp bounds this, as 90 and 20 give 100. Moved is not emitted, because
    // the panel already has the brightness set by hand.
    if (FState.AmbientShift != 0) {
        FState.ManualOffset = std::clamp(FState.ManualOffset + FState.AmbientShift, -100, 100);
        FState.AmbientShift = 0;
    }
    const TAmbientStep step = FLight.Anchor(Now());
    FState.AmbientShift = FLight.Shift();
    if (step.NextMs) {
        FSettle.start(static_cast<int>(std::max<std::int64_t>(0, *step.NextMs - Now())));
    }
}

void TRoomLight::ClaimOrRelease() {
    if (!FSensor) {
        return;
    }
    if (!FScreenSaver && (!FSession || FSession->Active())) {
        FSensor->Claim();
    } else {
        // Nobody looks: the sensor rests, and the shift waits as it is for the next look.
        FSensor->Release();
        FSettle.stop();
    }
}

void TRoomLight::Took(const TAmbientStep& step) {
    FSettle.stop();
    if (step.NextMs) {
        // NextMs is a point on FClock, while the timer takes a delay: 5000 at 4200 waits 800 ms,
        // and a point already past gives 0.
        FSettle.start(static_cast<int>(std::max<std::int64_t>(0, *step.NextMs - Now())));
    }
    if (step.Changed && FLight.Shift() != FState.AmbientShift) {
        FState.AmbientShift = FLight.Shift();
        qCInfo(lcApp, "the room's light moves the brightness by %+d%%", FState.AmbientShift);
        Q_EMIT Moved();
    }
}
