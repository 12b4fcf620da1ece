#pragma once

#include "app/close_gate.h"
#include "app/curve_preview.h"
#include "app/daylume_view.h"
#include "app/display_list.h"
#include "app/hand_controls.h"
#include "app/modes.h"
#include "app/place_finder.h"
#include "app/room_light.h"
#include "app/settings_keeper.h"
#include "app/start_record_keeper.h"
#include "app/taskbar_sync.h"
#include "core/app_state.h"
#include "core/clock.h"
#include "curve/adjustment_cycle.h"
#include "curve/limit_controls.h"
#include "display/monitor_link.h"
#include "scripting/location_query.h"
#include "scripting/script_functions.h"
#include "taskbar/session_bus_taskbar_list.h"
#include "taskbar/taskbar_list.h"

#include <QIcon>
#include <QObject>
#include <QProcessEnvironment>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class MonitorWatch;
class TMinuteTimer;
class TMonitorFinder;
class TMonitors;
class TScreenSaverDimming;
class TPython;
class TSysDisplay;

// What the program is made of; main hands in the real parts, tests hand in fakes.
struct TDaylumeContext {
    TAppState* State = nullptr;
    TPython* Python = nullptr;  // may be nullptr: no scripts, no queries
    std::function<std::unique_ptr<TSysDisplay>()> CreateDisplay;
    const ::Clock* SystemTime = nullptr;
    ProxySource* Proxy = nullptr;
    QString ExecutablePath;
    QProcessEnvironment Environment;
    bool WatchSleep = true;       // follow logind's wake-ups on the system bus
    bool StartMinimized = false;  // "--minimized": start hidden in the tray (as the setting does)
    // The taskbar button's backend, given the window's icon and icon setter; nullptr: none.
    std::function<std::unique_ptr<TaskbarList>(TTaskbarWindow)> CreateTaskbar;
    // The external monitors beside the panel, each through its link. Unset: none.
    std::function<TFoundMonitors()> CreateMonitorLinks;
    // What tells when monitors come and go, or another program set one. Unset: nothing tells.
    std::function<std::unique_ptr<MonitorWatch>()> CreateMonitorWatch;
    // The client of the system's location service; unset: the script looks the place up.
    TPlaceFinder::TCreateSystemLocation CreateSystemLocation;
    // The ambient light sensor and what tells whether the session is the active one; unset: none,
    // and a session that counts as active.
    TRoomLight::TCreateLightSensor CreateLightSensor;
    TRoomLight::TCreateSessionActivity CreateSessionActivity;
    // The program's icons by resource name, for the window and the overlays. Unset: none.
    std::function<QIcon(const QString& name)> LoadIcon;
    // Where this run keeps the brightness it found at start while it runs (see TStartRecord);
    // empty: nowhere. Only the session's one Daylume may use it.
    QString StartRecordPath;
};

// How the program comes to its end.
enum class TEnding {
    ByUser,       // the window's close, Exit in the tray or a desktop action: the user is there to see
    FromOutside,  // a signal or the end of the desktop session: nobody may be waiting on a box
    DisplayLost,  // the display server went away: there is no screen left to show anything on
};

// The program without its window. It composes the parts and runs their life from Create to
// Destroy: the display component, the adjustment cycle and its minute timer, the location query
// and the scripts' attachment, and the units that keep a behaviour each (the settings, the start
// record, the modes, the hand controls, the preview, the close that waits, the taskbar button).
// It shows everything through a DaylumeView; the window's handlers reach the operations below or
// those of its units. Everything runs on the user-interface thread.
class TDaylume final : public QObject,
                       private CycleWindow,
                       private LimitQueries,
                       private ScriptLocationView,
                       private ModeEffects {
    Q_OBJECT

public:
    // One slot of the preview every PreviewStepMSecs milliseconds.
    static constexpr int PreviewStepMSecs = TCurvePreview::StepMSecs;
    // How long the end of the run waits, in all, for the monitors to take their brightness back.
    static constexpr std::chrono::milliseconds MonitorPutBackBound{2000};

    explicit TDaylume(const TDaylumeContext& context, QObject* parent = nullptr);
    // Runs Destroy when it has not run, and cuts the scripts off from the program.
    ~TDaylume() override;

    // The window to show everything in. Create needs one; after SetView(nullptr) the operations
    // below still work but show nothing. A view must outlive Destroy or be reset before it goes.
    void SetView(DaylumeView* view);

    // Creation: the taskbar button and the display component, the paths, the settings, the
    // window's set-up, then the start sequence. An error is shown in an error box, and the start
    // sequence is then tried again when the window is first shown.
    void Create();
    // The window is on the screen: runs the start sequence if creation did not complete it, and
    // brings the taskbar button up to date.
    void Shown();
    // The way out: the display component puts back the panel, the placement is kept and the
    // settings are written. Runs once. A settings error is shown in an error box when the user
    // ended the program, else it goes to the log (standard error).
    void Destroy(TEnding ending = TEnding::ByUser);
    // A signal or the session's end asks the program to close: what runs a loop of its own is
    // ended at once (the curve preview stops, the console's input box reads as an end of file),
    // the window closes, and Destroy then shows no box.
    void EndFromOutside();

    TAppState& State() { return FState; }
    const TAppState& State() const { return FState; }
    // The display component; nullptr before Create and after Destroy.
    TSysDisplay* Display() const { return FSysDisplay.get(); }
    const ::Clock& SystemTime() const { return *FContext.SystemTime; }
    TMinuteTimer& Timer() const { return *FTimer; }
    // The panel's mains brightness as the chart's hint shows it; 0 without a display component.
    int PanelBrightness() const;
    // What the window tells the user where they look (status bar, tray hint): that the settings
    // cannot be written, or else that the simulated panel stands in for a missing backlight; empty
    // when there is nothing to tell.
    QString Notice() const;
    // Whether the window stays hidden in the tray at start instead of showing: asked for (command
    // line or setting) and the view has a tray to bring it back from (without one a hidden window
    // could not be brought back). Meaningful after Create.
    bool StartsInTray() const {
        return (FContext.StartMinimized || FState.StartMinimized) && FView != nullptr && FView->HasTray();
    }

    // No curve yet: the system's location service is asked where the machine is.
    bool AwaitsPlace() const { return FPlaces->AwaitsPlace(); }

    // The displays as the window lists them, and their settings as the user changes them.
    TDisplayList& Displays() { return FDisplays; }
    // The hand controls: the three trackbars' change handlers and the interval list.
    THandControls& Hand() { return FHand; }
    // The battery option picked in the window: 0 lower limit, 1 half the mains brightness.
    void SetBatteryOption(int option) {
        FState.BatteryOption = static_cast<std::uint8_t>(option);
        FSettings.Changed();
    }
    // Reload: the full location query.
    void Reload() { QueryInfo(); }
    // The manual location as typed.
    void CalcSun(const QString& latitudeText, const QString& longitudeText) {
        FQuery.CalcSun(latitudeText, longitudeText);
        CurveReplaced();
        DisplayInfo();
    }
    // "Manual Location" ticked or unticked. Ticked, every query keeps to the known coordinates;
    // unticked, the system's location service is asked again, and the next full query (Reload, the
    // interval, the next start) takes its place or looks the location up. Neither runs a query now.
    void SetManualLocation(bool on) {
        FState.ManualLocation = on;
        FSettings.Changed();
        FPlaces->ManualChanged(on);
    }
    // The hidden gamma trackbar: a fixed warm tint.
    void ApplyGamma();
    // One line typed into the console.
    void RunConsoleLine(const QString& line);

    // The modes, from the window's buttons, the tray menu and the desktop actions. Game mode raises
    // the panel to the upper limit and gives back what it had after.
    TModes& Modes() { return FModes; }
    const TModes& Modes() const { return FModes; }
    // A desktop action or a tray command: each mode toggles, Exit closes the window.
    void Command(TCommand command) { FModes.Run(command); }
    // Plays the curve from its tenth slot on, one slot every PreviewStepMSecs, then puts back the
    // panel's brightness; the event loop runs meanwhile, and the window shows the play until it ends.
    void PlayPreview();
    bool PreviewRunning() const { return FPreview->Running(); }
    // One tick of the minute timer.
    void Tick() {
        if (FCycle) {
            FCycle->CheckState(false);
        }
    }
    // The machine goes to sleep: from now until the wake's catch-up, what the panel does is not
    // the user's hand (firmware and drivers set it as the machine wakes).
    void Sleeping();
    // The machine has woken from sleep: what the curve asks for now is applied at once, unshifted
    // by whatever the backlight did across the sleep.
    void Woke();

    // The user moved or resized the window: the placement is written with the settings a moment
    // later.
    void PlacementChanged() { FSettings.Changed(); }

    // The window asks whether it may close now. While an operation runs its own event loop (the
    // console's input box, the curve preview) the close is put off until that returns, and then
    // the window is closed again.
    bool MayClose() { return FCloseGate->MayClose(); }

private:
    // CycleWindow
    void SetBrightCurPosition(int position) override;
    void DisplayInfo() override;
    void RefreshCurve() override;
    // CycleWindow and LimitQueries
    void QueryInfo() override;
    // LimitQueries
    void QueryInfoLocal() override;
    // ScriptLocationView
    void ShowLocation(const QString& latitude, const QString& longitude) override;
    // ModeEffects
    void ShowModes() override;
    void ShowCurveHold() override;
    void CurveResumes() override { CatchUp(); }
    void ExitAsked() override;

    void UISetting();
    void StartSequence();
    // The full query the start leaves for later (a lookup once the first brightness is on the
    // panel, or a place from the system), then the catch-up.
    void LookUpAfterStart();
    // Applies what the curve asks for now (the slot running, the lower limit, the battery rule).
    void CatchUp();
    // The day's curve has been replaced: the user's difference to the old one no longer applies.
    void CurveReplaced();
    void ChangedOutside(int shown, int requested, bool battery);
    // The screen saver began or ended: the panel is dimmed or given back, and at the end the curve
    // applies what it asks for now.
    void ScreenSaverChanged(bool running);
    // Brings the taskbar button up to date with the modes and the day's place on the curve.
    void RefreshTaskbar();
    QString AskForLine();
    void PreviewFinished();
    // Scripts print nowhere and read nothing from here on.
    void DetachConsole();

    TDaylumeContext FContext;
    TAppState& FState;
    DaylumeView* FView = nullptr;
    TMinuteTimer* FTimer = nullptr;
    std::unique_ptr<TTaskbarSync> FTaskBar;
    std::unique_ptr<TSysDisplay> FSysDisplay;
    std::unique_ptr<TMonitors> FMonitors;
    TMonitorFinder* FMonitorFinder = nullptr;  // a child of FMonitors, gone with them
    std::unique_ptr<TScreenSaverDimming> FDimming;
    // What the script functions work on, from the start sequence until the destructor detaches them.
    TScriptContext FScripts{FState, this};
    std::unique_ptr<TAdjustmentCycle> FCycle;
    TSettingsKeeper FSettings;
    TStartRecordKeeper FStartRecord;
    TModes FModes;
    TDisplayList FDisplays{FState, FSettings, FSysDisplay, FMonitors, [this] { DisplayInfo(); }};
    THandControls FHand;
    TLocationQuery FQuery;
    TPlaceFinder* FPlaces = nullptr;
    TRoomLight* FRoomLight = nullptr;
    TCurvePreview* FPreview = nullptr;
    bool FDestroyed = false;
    TCloseGate* FCloseGate = nullptr;
    TEnding FEnding = TEnding::ByUser;
};
