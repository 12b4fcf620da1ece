#pragma once

#include "core/app_state.h"
#include "curve/ambient_light.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

class TLightSensor;
class TSessionActivity;

// The room's light on the panel: where the machine has an ambient light sensor, the curve gives the
// brightness for the time of day and the light moves it within the limits, brighter in a sunlit
// room and lower in a dark one (state.AmbientShift, which the cycle adds). How readily it moves is
// TAmbientLight's; this unit feeds it the sensor's readings and tells when the shift has moved.
//
// The sensor is claimed only while someone may look at the screen: the session is the active one
// and the screen saver does not run. Let go meanwhile, the shift stays as it was, and the readings
// after the next claim move it on from there. A sensor that goes away takes its shift with it.
//
// The user's hand re-anchors it: a brightness set by hand is the user's choice for the light of that
// moment, so the shift of that moment goes into the user's own difference to the curve and the
// light now gives no shift; brighter or darker from there moves it again.
class TRoomLight : public QObject {
    Q_OBJECT

public:
    using TCreateLightSensor = std::function<std::unique_ptr<TLightSensor>()>;
    using TCreateSessionActivity = std::function<std::unique_ptr<TSessionActivity>()>;

    // Either may be unset, or make nothing: no sensor; a session that counts as active. tuning: how
    // readily the light moves the shift.
    TRoomLight(TAppState& state, TCreateLightSensor createSensor, TCreateSessionActivity createSession,
               QObject* parent = nullptr, const TAmbientTuning& tuning = {});
    ~TRoomLight() override;

    // The settings are read: follows the sensor unless state.AmbientLight is off. Once.
    void Begin();
    void ScreenSaverChanged(bool running);
    // A brightness set by hand has just been learnt as the user's difference to the curve.
    void HandMoved();

Q_SIGNALS:
    // state.AmbientShift moved: what the curve asks for now is to be applied.
    void Moved();

private:
    void ClaimOrRelease();
    void Took(const TAmbientStep& step);
    std::int64_t Now() const { return FClock.elapsed(); }

    TAppState& FState;
    TCreateLightSensor FCreateSensor;
    TCreateSessionActivity FCreateSession;
    std::unique_ptr<TSessionActivity> FSession;
    std::unique_ptr<TLightSensor> FSensor;
    TAmbientLight FLight;
    QElapsedTimer FClock;
    QTimer FSettle;
    bool FScreenSaver = false;
};
