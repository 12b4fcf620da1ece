#pragma once

#include "core/app_state.h"
#include "curve/panel_port.h"
#include "display/gamma_ramp.h"
#include "display/lcd_device.h"
#include "display/power_source.h"
#include "display/screen_saver_probe.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// The program's only way to the panel: its brightness levels, its mains (AC) and battery (DC)
// brightness, the power source and screen-saver watch (the dimming is TScreenSaverDimming's), and
// the brightness and gamma ramp found at start, which are put back when the component goes.
//
// The watch asks the backends four times a second, unless every backend it needs notifies its
// changes (a kernel event, a bus signal): then it asks right after each notice and otherwise only
// every few seconds, in case a notice was lost, and the program does not wake in between.
//
// Brightness values are percentages in a byte and are sent as given: this component neither clamps
// them to 0..100 nor snaps them to a supported level. Device requests fail quietly: a panel that
// cannot be read has no levels and reads 0 for AC and DC.
class TSysDisplay : public QObject, public PanelPort {
    Q_OBJECT

public:
    // Takes over the backends; reads the panel's brightness, its levels, the gamma ramp and the
    // power source (so that the first cycle knows whether it runs on battery), and starts the
    // watch.
    TSysDisplay(std::unique_ptr<LcdDevice> device, std::unique_ptr<PowerSource> power,
                std::unique_ptr<ScreenSaverProbe> screenSaver, std::unique_ptr<GammaRamp> gamma,
                QObject* owner = nullptr);
    // Runs PutBack unless it has run.
    ~TSysDisplay() override;
    // The end of the run: stops the watch and any fade, writes back the gamma ramp read at start
    // (when it could be read and this run changed it), and the start-up AC and DC brightness.
    // Whether the panel took the brightness (false when its device has gone). Runs once; nothing is
    // watched or faded after it.
    bool PutBack();

    // The AC and DC brightness put back when the component goes: what the panel showed when it was
    // made, unless the program knows better (a run before this one ended with the panel still at
    // its curve, and kept what it had found).
    const TBRIGHTNESS& StartupBrightness() const { return _SysBrightness; }
    void SetStartupBrightness(std::uint8_t ac, std::uint8_t dc) {
        _SysBrightness.ucACBrightness = ac;
        _SysBrightness.ucDCBrightness = dc;
    }
    // The panel backend's name ("simulated", the sysfs device, ...).
    QString DeviceName() const { return FDevice->Name(); }

    bool InBattery() const override { return FInBattery; }
    bool InScreenSaver() const override { return FInScreenSaver; }
    // Whether the screen saver runs, as the watch finds it (or as someone who knows sooner says);
    // a change is told by ScreenSaverChanged. Nothing happens when the state stays.
    void SetInScreenSaver(bool value);
    std::uint8_t LastACBrightness() const override { return FBrightnessAC; }

    // The limits are the shared state's (its BrightnessMin, BrightnessMax and BrightnessNor, which
    // the settings keep and the hand controls set), read each time they are needed; the state must
    // outlive this component or be detached with nullptr first. Without one, as when the component
    // is made, they are 25, 85 and 0.
    void SetLimits(const TAppState* state) { FLimits = state; }
    // The lower limit.
    std::uint8_t BrightnessMin() const;
    // The upper limit: what Game mode raises the panel to.
    std::uint8_t BrightnessMax() const;
    // The brightness Game mode returns to: the state's BrightnessNor (the user's last choice on the
    // current-brightness trackbar) until it is set here. Game mode sets it to what the panel showed
    // when it began, which is no choice of the user's and so stays out of the state and the settings.
    std::uint8_t BrightnessNor() const;
    void SetBrightnessNor(std::uint8_t value) override { FBrightnessNor = value; }

    // Reads ask the device each time (during a fade: the value the fade goes to); writes send the
    // value with the AC or DC policy and end a fade that runs.
    std::uint8_t ACBrightness() override;
    void SetACBrightness(std::uint8_t value) override;
    // Goes to value through the panel's levels in between over FadeMSecs, one level at a time; a
    // jump when fading is off, on battery (the panel shows the DC value) or with nothing between.
    // With WatchOutside, a value the panel already holds is not written again (nor by
    // SetDCBrightness).
    void FadeACBrightness(std::uint8_t value) override;
    void SetFadeMSecs(int value) { FFadeMSecs = value; }
    bool Fading() const;

    // Whether the watch looks for changes of the panel made outside the program (ChangedOutside).
    void SetWatchOutside(bool value);
    // From the start of sleep until the catch-up after the wake a change of the panel is not the
    // user's: many machines wake with the backlight at the firmware's value. Such a change is taken
    // as what the panel holds (logged, no ChangedOutside). Going awake first takes in what the
    // panel holds now, so that the catch-up that follows finds the panel as it is.
    void SetAsleep(bool value);
    void SetDCBrightness(std::uint8_t value) override;

    int LevelsCount() const override { return _SysBrightnessListCount; }
    // Whether the panel's brightness can be set at all: it listed its levels when the component was
    // made. False for a panel that could not be reached, whose requests all fail.
    bool CanSetBrightness() const override { return _SysBrightnessListCount > 0; }
    // The level at index; 50 outside 0 .. LevelsCount - 1.
    std::uint8_t Levels(int index) const override;
    // The first index whose level equals bright; else the index of the higher of two neighbouring
    // levels that bright lies between; else -1.
    int GetBrightnessIndex(int bright) const override;

    // The gamma ramp backend, for the colour-tinted ramp of the window.
    GammaRamp& GammaDevice() { return *FGammaRamp; }

    // The panel is the simulated one because this machine has no backlight device at all (not
    // because it was asked for): what the program sets reaches no real panel, and the user should
    // be told. Set by whoever picked the panel.
    bool StandInPanel() const { return FStandInPanel; }
    void SetStandInPanel(bool value) { FStandInPanel = value; }

public Q_SLOTS:
    // The watch: power source, screen saver, then (with WatchOutside) a change of the panel made
    // outside the program.
    void CheckSystemState();

Q_SIGNALS:
    // Something other than this program set the panel the power source shows to shown (percent);
    // requested is what the program had asked for it. battery: it was the DC value.
    void ChangedOutside(int shown, int requested, bool battery);
    // The panel's device had gone and is back, at a value of its own (a driver reloaded): not the
    // user's hand, and what the program asks for must be applied again.
    void DeviceReturned();
    // The screen saver began (running) or ended.
    void ScreenSaverChanged(bool running);

private:
    void CheckPowerSource();
    void CheckOutsideChange();
    // A backend heard of a change: the watch runs once the event loop is back, however many
    // notices came meanwhile.
    void ScheduleCheck();
    void UpdateWatchInterval();
    bool AlreadyShown(std::uint8_t shown, std::uint8_t value) const;
    void FadeStep();
    TBRIGHTNESS GetSysBrightness();
    void SetSysBrightness(const TBRIGHTNESS& value);
    void GetSysBrightnessList();

    std::unique_ptr<LcdDevice> FDevice;
    std::unique_ptr<PowerSource> FPower;
    std::unique_ptr<ScreenSaverProbe> FScreenSaver;
    std::unique_ptr<GammaRamp> FGammaRamp;

    bool FInBattery = false;
    bool FInScreenSaver = false;
    std::uint8_t FBrightnessAC = 0;
    const TAppState* FLimits = nullptr;
    std::optional<std::uint8_t> FBrightnessNor;  // none: the state's
    TBRIGHTNESS _SysBrightness{};                // read at start, sent back at the end
    TBRIGHTNESSLIST _SysBrightnessList{};
    std::int32_t _SysBrightnessListCount = 0;
    QTimer* FTimer = nullptr;
    bool FCheckScheduled = false;
    // The values last asked of the panel (written, or found there), for telling a change made
    // outside the program from ours.
    std::uint8_t FRequestedAC = 0;
    std::uint8_t FRequestedDC = 0;
    bool FWatchOutside = false;
    bool FAsleep = false;
    std::optional<bool> FPutBack;  // set once PutBack has run: whether the panel took it
    int FFadeMSecs = 0;
    QTimer* FFadeTimer = nullptr;
    std::vector<std::uint8_t> FFadeSteps;  // the levels still to show, the last one the target
    TGammaRamp FSysGamma{};
    bool FSysGammaRead = false;
    bool FStandInPanel = false;
};

// Applies the colour-tinted gamma ramp of color (0xRRGGBB) and a gamma number in tenths, starting
// from the present ramp; nothing happens when the ramp cannot be read.
void SetColorGamma(GammaRamp& device, std::uint32_t color, int gamma);
