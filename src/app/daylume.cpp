/*
 * Ties the program's parts together and decides the order in which they come and go. Create()
 * builds the display side and reads the settings, StartSequence() sets up the scripts, makes the
 * first lookup and starts the adjustment cycle, and Destroy() takes it all down in an order that
 * puts the panel back. Signals from the timer, the panel, the room light and the sleep watcher
 * arrive in between, and many of them end in CatchUp(), a fresh check by the cycle. The parts
 * share one state, FState, and the window, the display and the cycle may each be absent when a
 * call arrives.
 */
#include "app/daylume.h"

#include "app/app_log.h"
#include "app/close_gate.h"
#include "app/curve_preview.h"
#include "core/date_time.h"
#include "core/minute_timer.h"
#include "core/translation.h"
#include "curve/manual_offset.h"
#include "curve/screen_saver_dimming.h"
#include "display/monitor_finder.h"
#include "display/monitors.h"
#include "display/sys_display.h"
#include "platform/sleep_watcher.h"
#include "scripting/python.h"

#include <QDBusConnection>
#include <QTimer>

#include <algorithm>

Q_LOGGING_CATEGORY(lcApp, "daylume.app")

TDaylume::TDaylume(const TDaylumeContext& context, QObject* parent)
    : QObject(parent),
      FContext(context),
      FState(*context.State),
      FSettings(*context.State),
      FStartRecord(context.StartRecordPath),
      FModes(*context.State, *this),
      FHand(*context.State, FSettings, *this),
      FQuery(context.Python, *context.State, *context.Proxy) {
    FTimer = new TMinuteTimer(*FContext.SystemTime, this);
    connect(FTimer, &TMinuteTimer::Tick, this, &TDaylume::Tick);
    connect(FTimer, &TMinuteTimer::Jumped, this, &TDaylume::CatchUp);
    // The gate calls this later, from the event loop, by when SetView(nullptr) may have taken the
    // window away.
    FCloseGate = new TCloseGate(
        [this] {
            if (FView != nullptr) {
                FView->CloseWindow();
            }
        },
        this);
    connect(&FSettings, &TSettingsKeeper::ProblemChanged, this, [this] { DisplayInfo(); });
    FPlaces = new TPlaceFinder(FState, FQuery, context.CreateSystemLocation,
                               context.Python != nullptr ? &context.Python->GUIIO() : nullptr, this);
    connect(FPlaces, &TPlaceFinder::LookUp, this, &TDaylume::LookUpAfterStart);
    FRoomLight = new TRoomLight(FState, context.CreateLightSensor, context.CreateSessionActivity, this);
    connect(FRoomLight, &TRoomLight::Moved, this, &TDaylume::CatchUp);
    FPreview = new TCurvePreview(FState, this);
    connect(FPreview, &TCurvePreview::Finished, this, &TDaylume::PreviewFinished);
    if (FContext.WatchSleep) {
        auto* watcher = new TSleepWatcher(QDBusConnection::systemBus(), *FTimer, this);
        connect(watcher, &TSleepWatcher::Sleeping, this, &TDaylume::Sleeping);
        connect(watcher, &TSleepWatcher::Woke, this, &TDaylume::Woke);
    }
}

TDaylume::~TDaylume() {
    Destroy();
    // The interpreter outlives the program's parts; its code must not reach them after this.
    DetachScriptModule();
    DetachConsole();
}

void TDaylume::DetachConsole() {
    if (FContext.Python != nullptr) {
        FContext.Python->GUIIO().SetOutput(nullptr);
        FContext.Python->GUIIO().SetInputHook({});
    }
}

void TDaylume::SetView(DaylumeView* view) {
    FView = view;
    FSettings.SetView(view);
    if (view == nullptr) {
        // The console page goes with the window: scripts that still run print nowhere and read
        // nothing.
        DetachConsole();
    }
}

void TDaylume::Create() {
    try {
        if (!FTaskBar) {
            // Looks FView up at each call instead of keeping the pointer, since the view can go
            // while the task bar part still lives.
            const auto setIcon = [this](const QIcon& icon) {
                if (FView != nullptr) {
                    FView->SetWindowIcon(icon);
                }
            };
            FTaskBar = std::make_unique<TTaskbarSync>(FContext.CreateTaskbar, setIcon, FContext.LoadIcon);
        }
        if (!FSysDisplay) {
            FSysDisplay = FContext.CreateDisplay();
            connect(FSysDisplay.get(), &TSysDisplay::ChangedOutside, this, &TDaylume::ChangedOutside);
            connect(FSysDisplay.get(), &TSysDisplay::DeviceReturned, this, &TDaylume::CatchUp);
            connect(FSysDisplay.get(), &TSysDisplay::ScreenSaverChanged, this, &TDaylume::ScreenSaverChanged);
            // Done before the monitors, the modes and the cycle get the display, so nothing in
            // this class has driven the panel yet when the record takes it over.
            FStartRecord.Adopt(*FSysDisplay);
            FMonitors = std::make_unique<TMonitors>(FState);
            connect(FMonitors.get(), &TMonitors::Opened, this,
                    [this](TMonitor& monitor) { FStartRecord.AdoptMonitor(monitor); });
            connect(FMonitors.get(), &TMonitors::SettingsChanged, &FSettings, &TSettingsKeeper::Changed);
            connect(FMonitors.get(), &TMonitors::Changed, this, &TDaylume::DisplayInfo);
            // Belongs to FMonitors and goes with it in Destroy(); Woke() uses the pointer only
            // while FSysDisplay exists.
            FMonitorFinder = new TMonitorFinder(*FMonitors, FContext.CreateMonitorLinks, FContext.CreateMonitorWatch,
                                                FMonitors.get());
            FDimming = std::make_unique<TScreenSaverDimming>(FState, *FSysDisplay, FMonitors.get());
            FModes.SetDisplay(FSysDisplay.get());
        }
        // The catalogs are bound before the window is built (the program entry does it), so the
        // window's texts are already the user's language here.
        FSettings.Read(FContext.ExecutablePath, FContext.Environment);
        // Must follow the read: it passes the window position, limits, fade time and battery
        // option on from FState.
        UISetting();
        if (!FState.Started) {
            StartSequence();
        }
    } catch (const std::exception& error) {
        FView->ShowError(QString::fromUtf8(error.what()));
    }
}

void TDaylume::UISetting() {
    if (FView->KnowsPosition()) {
        FView->MoveTo(FState.WindowLeft, FState.WindowTop);
    }
    FModes.Reset();
    FState.AppTitle = Translate("Daylume with your location's Sunrise/Sunset Time");
    FView->SetTitle(FState.AppTitle);
    FTimer->SetEnabled(false);

    TSysDisplay& display = *FSysDisplay;
    display.SetLimits(&FState);
    display.SetFadeMSecs(FState.FadeMSecs);
    display.SetWatchOutside(FState.HonourManual);

    FHand.Attach(*FView, display);
    FView->ShowSettings(IntervalIndexFor(FState.CheckInterval), FState.BatteryOption, FState.ManualLocation);
    ShowModes();
    DisplayInfo();
}

void TDaylume::StartSequence() {
    if (!FSysDisplay) {
        // Creation failed before the display component existed; there is nothing to drive.
        return;
    }
    if (FContext.Python != nullptr) {
        // The hook and the script module are in place before the first lookup below, because that
        // may already run a script that asks for a line.
        FContext.Python->GUIIO().SetInputHook([this] { return AskForLine(); });
    }
    FScripts.Panel = FSysDisplay.get();
    SetupScriptModule(FContext.Python, FScripts, FView->Console());
    // Until this exists CatchUp() does nothing, so signals of the display connected in Create()
    // cannot start a check too early.
    FCycle = std::make_unique<TAdjustmentCycle>(FState, *FSysDisplay, static_cast<CycleWindow&>(*this),
                                                *FContext.SystemTime);
    FCycle->SetFollowers(FMonitors.get());
    // The lookup runs before the first check, so that the check works on the curve it brings. With
    // Nothing the check takes the state as it is, and a later LookUp signal can still bring a
    // query through LookUpAfterStart().
    switch (FPlaces->Begin(FState.FadeMSecs)) {
        case TPlaceFinder::TFirst::Local:
            QueryInfoLocal();
            break;
        case TPlaceFinder::TFirst::Full:
            QueryInfo();
            break;
        case TPlaceFinder::TFirst::Nothing:
            break;
    }
    FCycle->CheckState(TAdjustmentCycle::TRun::Start);
    FTimer->SetEnabled(true);
    // Set only after the lookup and the first check: if one of them throws, it stays false and
    // Shown() tries the start again.
    FState.Started = true;
    FRoomLight->Begin();
}

void TDaylume::LookUpAfterStart() {
    // A retry queued below can fire after Destroy(), which has reset the cycle by then.
    if (FDestroyed || !FCycle) {
        return;
    }
    if (FCloseGate->Held()) {
        // A script waits for a line, or the preview plays: no script call under it.
        QTimer::singleShot(PreviewStepMSecs, this, &TDaylume::LookUpAfterStart);
        return;
    }
    QueryInfo();
    FCycle->CheckState(TAdjustmentCycle::TRun::Start);
}

void TDaylume::Shown() {
    if (!FState.Started && !FDestroyed) {
        try {
            StartSequence();
        } catch (const std::exception& error) {
            FView->ShowError(QString::fromUtf8(error.what()));
        }
    }
    RefreshTaskbar();
}

void TDaylume::Destroy(TEnding ending) {
    if (FDestroyed) {
        return;
    }
    // Set before anything is taken down, so a call that comes back here from one of the steps
    // below returns at once.
    FDestroyed = true;
    // EndFromOutside() may have noted its ending already; the greater of the two is kept, so a
    // later call cannot lower it.
    FEnding = std::max(FEnding, ending);
    FTimer->SetEnabled(false);
    // Needs the display alive: stopping a running preview writes the saved brightness to it. It
    // also has to come before the record's PutBack() below, or that write would override the
    // brightness found at start.
    FPreview->Stop();
    FTaskBar.reset();
    FHand.Detach();
    // The cycle was given a reference to the display and a pointer to the monitors, so it goes
    // before both. From here on CatchUp() does nothing.
    FCycle.reset();
    // The scripts keep the state but lose the panel before it goes.
    FScripts.Panel = nullptr;
    // Puts back the gamma ramp and the brightness found at start.
    FModes.SetDisplay(nullptr);
    FDimming.reset();
    if (FSysDisplay) {
        // The cycle and the dimming are gone and the modes have lost the display, so none of them
        // can write over what is put back here.
        FStartRecord.PutBack(*FSysDisplay, FMonitors.get(), MonitorPutBackBound);
    }
    FMonitors.reset();
    FSysDisplay.reset();
    // Comes after the panel is back, so a message box waiting for the user does not keep the
    // screen at the program's brightness.
    if (const std::optional<QString> error = FSettings.WriteLast()) {
        if (FView != nullptr && FEnding == TEnding::ByUser) {
            FView->ShowError(*error);
        } else {
            // Nobody is there to answer a box, and a box would hold the end up for ever.
            qCWarning(lcApp, "%s", qUtf8Printable(*error));
        }
    }
}

void TDaylume::EndFromOutside() {
    FEnding = std::max(FEnding, TEnding::FromOutside);
    // A running preview holds the close gate; stopping it releases that hold, so the close below
    // is not put off on its account.
    FPreview->Stop();
    if (FView != nullptr) {
        // A script's input box holds the gate too. Its loop is told to end first; if the close
        // still finds the gate held, the gate repeats it once AskForLine() has released.
        FView->EndLineInput();
        FView->CloseWindow();
    } else {
        // With no window there is no close that could lead to the end, so it is done directly.
        Destroy(TEnding::FromOutside);
    }
}

int TDaylume::PanelBrightness() const {
    return FSysDisplay ? FSysDisplay->ACBrightness() : 0;
}

QString TDaylume::Notice() const {
    if (!FSettings.Problem().isEmpty()) {
        // What the user changes now would be lost at the end: said before anything else.
        return FSettings.Problem();
    }
    // Without it the window would show a brightness moving over the day while nothing changes.
    return FSysDisplay && FSysDisplay->StandInPanel() ? Translate("No backlight found: simulated panel") : QString();
}

void TDaylume::ApplyGamma() {
    if (FSysDisplay) {
        SetColorGamma(FSysDisplay->GammaDevice(), 0xFFB96E, 22);
    }
}

void TDaylume::RunConsoleLine(const QString& line) {
    if (FContext.Python != nullptr) {
        FContext.Python->Run(line);
    }
}

void TDaylume::PlayPreview() {
    if (FView == nullptr || FPreview->Running()) {
        return;
    }
    FView->ShowPreview(true);
    // Taken before Play(), which can finish before it returns: the play starts at index 9, so a
    // curve of nine slots has none to show and PreviewFinished() runs at once. Each Hold() here is
    // matched by the one Release() there, also without a display.
    FCloseGate->Hold();
    if (FSysDisplay) {
        FPreview->Play(*FSysDisplay);
    } else {
        PreviewFinished();
    }
}

void TDaylume::PreviewFinished() {
    if (FView != nullptr) {
        FView->ShowPreview(false);
    }
    FCloseGate->Release();
}

void TDaylume::ScreenSaverChanged(bool running) {
    FRoomLight->ScreenSaverChanged(running);
    if (running) {
        FDimming->Started();
    } else {
        FDimming->Ended();
        // The curve may have moved on while the screen saver ran; the check waits until the
        // dimming has ended.
        CatchUp();
    }
}

void TDaylume::CatchUp() {
    // Between slot starts a tick changes nothing, so without this the panel would keep what it had
    // before the sleep or the mode for up to a whole interval.
    if (FCycle) {
        FCycle->CheckState(TAdjustmentCycle::TRun::CatchUp);
    }
}

void TDaylume::CurveReplaced() {
    FState.CurveDay = static_cast<std::int64_t>(EncodeDate(FContext.SystemTime->Now().date()));
    // The offset was learned from changes made under the curve that is now replaced.
    TManualOffset(FState).Drop();
    // A query may have found or been given a new location.
    FSettings.Changed();
}

void TDaylume::ChangedOutside(int shown, int requested, bool battery) {
    // A change on battery leaves the slider where it is, but is still learned from and reported to
    // the room light.
    if (!battery) {
        SetBrightCurPosition(shown);
    }
    TManualOffset(FState).Learn(shown, requested);
    FRoomLight->HandMoved();
}

void TDaylume::Sleeping() {
    if (FSysDisplay) {
        FSysDisplay->SetAsleep(true);
    }
}

void TDaylume::Woke() {
    if (FSysDisplay) {
        // Cleared before CatchUp(), so the check meets a display no longer marked as asleep.
        FSysDisplay->SetAsleep(false);
        FMonitorFinder->LookAgain();  // silent monitors may answer now, others came or went
    }
    CatchUp();
}

void TDaylume::SetBrightCurPosition(int position) {
    if (FView != nullptr) {
        FView->SetTrackbarPosition(DaylumeView::TTrackbar::BrightCur, position);
    }
}

void TDaylume::DisplayInfo() {
    if (FView != nullptr) {
        FView->DisplayInfo();
        FView->ShowDisplays(FDisplays.Rows());
    }
    RefreshTaskbar();
}

void TDaylume::QueryInfo() {
    // When the query reports false, the old curve keeps its day and its manual offset; the window
    // is brought up to date either way.
    if (FQuery.QueryInfo()) {
        CurveReplaced();
    }
    DisplayInfo();
}

void TDaylume::RefreshCurve() {
    QueryInfoLocal();
}

void TDaylume::QueryInfoLocal() {
    // Unlike in QueryInfo(), no result is looked at: the curve counts as replaced each time, so
    // the manual offset is dropped even if the values come out the same.
    FQuery.QueryInfoLocal();
    CurveReplaced();
    DisplayInfo();
}

void TDaylume::ShowLocation(const QString& latitude, const QString& longitude) {
    if (FView != nullptr) {
        FView->ShowLocation(latitude, longitude);
    }
}

void TDaylume::ShowModes() {
    if (FView != nullptr) {
        FView->ShowModes(FModes.ConsoleMode(), FState.PauseMode, FState.GameMode);
    }
}

void TDaylume::ShowCurveHold() {
    if (FView != nullptr) {
        FView->UpdateChart();
    }
    RefreshTaskbar();
}

void TDaylume::ExitAsked() {
    if (FView != nullptr) {
        // Goes through the window rather than Destroy(), so that the close gate can put the exit
        // off.
        FView->CloseWindow();
    }
}

void TDaylume::RefreshTaskbar() {
    if (FTaskBar && FView != nullptr) {
        FTaskBar->Refresh(FState);
    }
}

QString TDaylume::AskForLine() {
    if (FView == nullptr) {
        return {};
    }
    qCInfo(lcApp, "a script asks for a line of input");
    // The view waits for the line in a loop of its own, where the user can also close the window.
    // Release() only queues a close put off meanwhile, so the text gets back to the script before
    // the window closes.
    FCloseGate->Hold();
    const QString text = FView->AskForLine();
    FCloseGate->Release();
    return text;
}
