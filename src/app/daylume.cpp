#include "app/daylume.h"

#include "core/date_time.h"
#include "core/minute_timer.h"
#include "core/paths.h"
#include "core/settings.h"
#include "core/translation.h"
#include "display/sys_display.h"
#include "platform/sleep_watcher.h"
#include "platform/start_record.h"
#include "scripting/python_host.h"
#include "taskbar/taskbar_state.h"
#include "taskbar/win7_taskbar.h"

#include <QDBusConnection>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>

Q_LOGGING_CATEGORY(lcApp, "daylume.app")

namespace {

// Long enough that dragging a trackbar makes one write, short enough that a kill right after a
// change still finds it written.
constexpr int SaveDelayMSecs = 1000;

// A trackbar of the window as the hand controls see it.
class TViewTrackbar final : public Trackbar {
public:
    TViewTrackbar(DaylumeView& view, DaylumeView::TTrackbar which) : FView(view), FWhich(which) {}
    int Position() const override { return FView.TrackbarPosition(FWhich); }
    void SetPosition(int value) override { FView.SetTrackbarPosition(FWhich, value); }

private:
    DaylumeView& FView;
    DaylumeView::TTrackbar FWhich;
};

}  // namespace

TDaylume::TDaylume(const TDaylumeContext& context, QObject* parent)
    : QObject(parent), FContext(context), FState(*context.State) {
    FTimer = new TMinuteTimer(*FContext.SystemTime, this);
    connect(FTimer, &TMinuteTimer::Tick, this, &TDaylume::Tick);
    FSaveTimer = new QTimer(this);
    FSaveTimer->setSingleShot(true);
    FSaveTimer->setInterval(SaveDelayMSecs);
    connect(FSaveTimer, &QTimer::timeout, this, &TDaylume::SaveSettings);
    if (FContext.WatchSleep) {
        auto* watcher = new TSleepWatcher(QDBusConnection::systemBus(), *FTimer, this);
        connect(watcher, &TSleepWatcher::Woke, this, &TDaylume::Woke);
    }
    FQuery = std::make_unique<TLocationQuery>(FContext.Python, FState, *FContext.Proxy);
}

TDaylume::~TDaylume() {
    Destroy();
    // The interpreter outlives the program's parts; its code must not reach them after this.
    DetachScriptModule();
    if (FContext.Python != nullptr) {
        FContext.Python->GUIIO().SetOutput(nullptr);
        FContext.Python->GUIIO().SetInputHook({});
    }
}

void TDaylume::SetView(DaylumeView* view) {
    FView = view;
    if (view == nullptr && FContext.Python != nullptr) {
        // The console page goes with the window: scripts that still run print nowhere and read
        // nothing.
        FContext.Python->GUIIO().SetOutput(nullptr);
        FContext.Python->GUIIO().SetInputHook({});
    }
}

void TDaylume::Create() {
    try {
        if (!FTaskBar) {
            TTaskbarWindow window{LoadIcon(QStringLiteral("MAINICON")), [this](const QIcon& icon) {
                                      if (FView != nullptr) {
                                          FView->SetWindowIcon(icon);
                                      }
                                  }};
            std::unique_ptr<TaskbarList> list;
            if (FContext.CreateTaskbar) {
                list = FContext.CreateTaskbar(std::move(window));
            }
            if (!list) {
                list = std::make_unique<TUnavailableTaskbarList>();
            }
            FTaskBar = std::make_unique<TWin7TaskBar>(this, std::move(list));
        }
        if (!FSysDisplay) {
            FSysDisplay = FContext.CreateDisplay();
            connect(FSysDisplay.get(), &TSysDisplay::ChangedOutside, this, &TDaylume::ChangedOutside);
            connect(FSysDisplay.get(), &TSysDisplay::ScreenSaverEnded, this, &TDaylume::CatchUp);
            AdoptStartRecord();
        }
        // The catalogs are bound before the window is built (the program entry does it), so the
        // window's texts are already the user's language here.
        FState.AppName = AppNameFromExecutable(FContext.ExecutablePath);
        FState.IniFileName = IniFileNameFor(FContext.ExecutablePath, FState.AppName, FContext.Environment);
        ReadSettings(FState.IniFileName, FState);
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
    FState.PauseMode = false;
    FState.GameMode = false;
    FState.AppTitle = Translate("Daylume with your location's Sunrise/Sunset Time");
    FView->SetTitle(FState.AppTitle);
    FTimer->SetEnabled(false);

    TSysDisplay& display = *FSysDisplay;
    display.SetLogEnabled(false);
    display.SetLimits(&FState);
    display.SetFadeMSecs(FState.FadeMSecs);
    display.SetWatchOutside(FState.HonourManual);

    FCurTrackbar = std::make_unique<TViewTrackbar>(*FView, DaylumeView::TTrackbar::BrightCur);
    FMaxTrackbar = std::make_unique<TViewTrackbar>(*FView, DaylumeView::TTrackbar::BrightMax);
    FMinTrackbar = std::make_unique<TViewTrackbar>(*FView, DaylumeView::TTrackbar::BrightMin);
    FLimits = std::make_unique<TLimitControls>(FState, display, *FCurTrackbar, *FMaxTrackbar, *FMinTrackbar,
                                               static_cast<LimitQueries&>(*this));
    // Without levels the trackbars take no input, and the program's own moves of them (the cycle's)
    // steer nothing either.
    FTrackbarsLive = display.CanSetBrightness();
    if (FTrackbarsLive) {
        FView->EnableTrackbars(TrackbarStep(display.LevelsCount()));
        // Each position that changes runs its handler, as a user's move would.
        FView->SetTrackbarPosition(DaylumeView::TTrackbar::BrightCur, display.ACBrightness());
        FView->SetTrackbarPosition(DaylumeView::TTrackbar::BrightMin, FState.BrightnessMin);
        FView->SetTrackbarPosition(DaylumeView::TTrackbar::BrightMax, FState.BrightnessMax);
    } else {
        // A panel that reports no levels cannot be set by hand. The trackbars show 0 without
        // running their handlers, so the limits the user chose survive this run.
        FView->DisableTrackbars();
    }
    FView->ShowSettings(IntervalIndexFor(FState.CheckInterval), FState.BatteryOption, FState.ManualLocation);
    FConsoleMode = false;
    ShowModes();
    DisplayInfo();
}

void TDaylume::StartSequence() {
    if (!FSysDisplay) {
        // Creation failed before the display component existed; there is nothing to drive.
        return;
    }
    if (FContext.Python != nullptr) {
        FContext.Python->GUIIO().SetInputHook([this] { return AskForLine(); });
    }
    FScripts.Panel = FSysDisplay.get();
    SetupScriptModule(FContext.Python, FScripts, FView->Console());
    FCycle = std::make_unique<TAdjustmentCycle>(FState, *FSysDisplay, static_cast<CycleWindow&>(*this),
                                                *FContext.SystemTime);
    // With a place known from the last run the first brightness need not wait for the lookup, whose
    // network modules and answer take longer than all the rest of the start (seconds on a slow
    // network): it comes from that place, and the lookup follows from the event loop once the fade
    // to it is over (the lookup holds the event loop while it runs). A place the lookup finds
    // elsewhere is applied at once.
    const bool lookUpLater = !FState.ManualLocation && (FState.Geo.lat != 0.0f || FState.Geo.long_ != 0.0f);
    if (lookUpLater) {
        QueryInfoLocal();
    } else {
        QueryInfo(QString());
    }
    FCycle->CheckState(TAdjustmentCycle::TRun::Start);
    FTimer->SetEnabled(true);
    FState.Started = true;
    if (lookUpLater) {
        QTimer::singleShot(FState.FadeMSecs, this, &TDaylume::LookUpAfterStart);
    }
}

void TDaylume::LookUpAfterStart() {
    if (FDestroyed || !FCycle) {
        return;
    }
    if (FBusy > 0) {
        // A script waits for a line, or the preview plays: no second script call under it.
        QTimer::singleShot(PreviewStepMSecs, this, &TDaylume::LookUpAfterStart);
        return;
    }
    QueryInfo(QString());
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
    FDestroyed = true;
    FEnding = std::max(FEnding, ending);
    FTimer->SetEnabled(false);
    FSaveTimer->stop();
    FTaskBar.reset();
    FLimits.reset();
    FCycle.reset();
    // The scripts keep the state but lose the panel before it goes.
    FScripts.Panel = nullptr;
    // Puts back the gamma ramp and the brightness found at start.
    const bool hadDisplay = FSysDisplay != nullptr;
    FSysDisplay.reset();
    if (hadDisplay && !FContext.StartRecordPath.isEmpty()) {
        TStartRecord(FContext.StartRecordPath).Remove();
    }
    KeepPlacement();
    try {
        WriteSettings(FState.IniFileName, FState);
    } catch (const ESettingsError& error) {
        if (FView != nullptr && FEnding == TEnding::ByUser) {
            FView->ShowError(error.Message());
        } else {
            // Nobody is there to answer a box, and a box would hold the end up for ever.
            qCWarning(lcApp, "%s", qUtf8Printable(error.Message()));
        }
    }
}

void TDaylume::EndFromOutside() {
    FEnding = std::max(FEnding, TEnding::FromOutside);
    if (FBusy > 0) {
        FPreviewCancelled = true;
        if (FPreviewWait != nullptr) {
            FPreviewWait->quit();
        }
        if (FView != nullptr) {
            FView->EndLineInput();
        }
    }
    if (FView != nullptr) {
        FView->CloseWindow();
    } else {
        Destroy(TEnding::FromOutside);
    }
}

void TDaylume::KeepPlacement() {
    if (FView != nullptr) {
        const QRect frame = FView->FrameGeometry();
        // Where the window's place is not known, the one kept from a session that knew it stays for
        // the next such session, instead of whatever the toolkit reports here.
        if (FView->KnowsPosition()) {
            FState.WindowLeft = frame.x();
            FState.WindowTop = frame.y();
        }
        FState.WindowWidth = frame.width();
        FState.WindowHeight = frame.height();
    }
}

void TDaylume::SettingsChanged() {
    if (!FDestroyed && !FState.IniFileName.isEmpty()) {
        FSaveTimer->start();
    }
}

void TDaylume::SaveSettings() {
    if (FDestroyed) {
        return;
    }
    KeepPlacement();
    try {
        WriteSettings(FState.IniFileName, FState);
    } catch (const ESettingsError&) {
        // The write at the end tries again, and tells the user if it fails then too.
        if (!FSaveFailed) {
            qCWarning(lcApp, "the settings cannot be written to %s now; the end of the run tries again",
                      qUtf8Printable(FState.IniFileName));
        }
        FSaveFailed = true;
        return;
    }
    FSaveFailed = false;
}

void TDaylume::AdoptStartRecord() {
    if (FContext.StartRecordPath.isEmpty()) {
        return;
    }
    const TStartRecord record(FContext.StartRecordPath);
    TSysDisplay& display = *FSysDisplay;
    const QString device = display.DeviceName();
    if (const std::optional<TStartBrightness> left = record.Left(device)) {
        const TBRIGHTNESS& found = display.StartupBrightness();
        qCInfo(lcApp,
               "the last run ended without putting the panel back: its brightness at start (AC %d%%, DC %d%%) is "
               "put back at the end of this one, not the %d%%/%d%% the panel shows",
               left->AC, left->DC, found.ucACBrightness, found.ucDCBrightness);
        display.SetStartupBrightness(static_cast<std::uint8_t>(left->AC), static_cast<std::uint8_t>(left->DC));
    }
    const TBRIGHTNESS& startup = display.StartupBrightness();
    record.Keep(device, {startup.ucACBrightness, startup.ucDCBrightness});
}

int TDaylume::PanelBrightness() const {
    return FSysDisplay ? FSysDisplay->ACBrightness() : 0;
}

QString TDaylume::PanelNotice() const {
    // Without it the window would show a brightness moving over the day while nothing changes.
    return FSysDisplay && FSysDisplay->StandInPanel() ? Translate("No backlight found: simulated panel") : QString();
}

bool TDaylume::StartsInTray() const {
    // Without a tray a hidden window could not be brought back; it shows as it always did.
    return (FContext.StartMinimized || FState.StartMinimized) && FView != nullptr && FView->HasTray();
}

void TDaylume::BrightCurChanged() {
    // After the way out has begun, the controls have nothing to steer.
    if (FLimits && FTrackbarsLive) {
        FLimits->trackbarBrightCurChange();
    }
}

void TDaylume::BrightMaxChanged() {
    if (FLimits && FTrackbarsLive) {
        FLimits->trackbarBrightMaxChange();
        if (FState.Started) {
            SettingsChanged();
        }
    }
}

void TDaylume::BrightMinChanged() {
    if (FLimits && FTrackbarsLive) {
        FLimits->trackbarBrightMinChange();
        if (FState.Started) {
            SettingsChanged();
        }
    }
}

void TDaylume::IntervalPicked(int item) {
    if (FLimits) {
        FLimits->cbbCheckIntervalUnitChange(item);
        SettingsChanged();
    }
}

void TDaylume::SetBatteryOption(int option) {
    FState.BatteryOption = static_cast<std::uint8_t>(option);
    SettingsChanged();
}

void TDaylume::Reload() {
    QueryInfo(QString());
}

void TDaylume::CalcSun(const QString& latitudeText, const QString& longitudeText) {
    FQuery->CalcSun(latitudeText, longitudeText);
    CurveReplaced();
    DisplayInfo();
}

void TDaylume::SetManualLocation(bool on) {
    FState.ManualLocation = on;
    SettingsChanged();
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

void TDaylume::SetConsoleMode(bool on) {
    FConsoleMode = on;
    ShowModes();
}

void TDaylume::SetPauseMode(bool on) {
    const bool ended = FState.PauseMode && !on;
    FState.PauseMode = on;
    if (ended) {
        CatchUp();
    }
    ShowModes();
    if (FView != nullptr) {
        FView->UpdateChart();
    }
    RefreshTaskbar();
}

void TDaylume::SetGameMode(bool on) {
    TSysDisplay* display = FSysDisplay.get();
    const bool ended = FState.GameMode && !on;
    FState.GameMode = on;
    if (display != nullptr) {
        if (on) {
            display->SetBrightnessNor(display->ACBrightness());
            display->SetACBrightness(display->BrightnessMax());
        } else {
            display->SetACBrightness(display->BrightnessNor());
        }
    }
    if (ended) {
        CatchUp();
    }
    ShowModes();
    if (FView != nullptr) {
        FView->UpdateChart();
    }
    RefreshTaskbar();
}

void TDaylume::ThumbButton(int index) {
    switch (index) {
        case 0:
            SetConsoleMode(!FConsoleMode);
            break;
        case 1:
            SetPauseMode(!FState.PauseMode);
            break;
        case 2:
            SetGameMode(!FState.GameMode);
            break;
        case 3:
            if (FView != nullptr) {
                FView->CloseWindow();
            }
            break;
        default:
            break;
    }
}

void TDaylume::PlayPreview() {
    if (FView == nullptr) {
        return;
    }
    FView->ShowPreview(true);
    BeginBusy();
    FPreviewCancelled = false;
    if (TSysDisplay* display = FSysDisplay.get()) {
        const std::uint8_t saved = display->ACBrightness();
        // Fast motion from the tenth slot on. Each step waits in a loop of its own, so that the
        // window repaints and the tray, the timer and the thumb buttons keep working; the curve
        // may be replaced meanwhile, so its length is looked at afresh each step.
        for (std::size_t i = 9; i < FState.CurveValues.size() && !FPreviewCancelled; ++i) {
            display->SetACBrightness(FState.CurveValues[i]);
            QEventLoop wait;
            QTimer::singleShot(PreviewStepMSecs, &wait, &QEventLoop::quit);
            FPreviewWait = &wait;
            wait.exec();
            FPreviewWait = nullptr;
        }
        display->SetACBrightness(saved);
    }
    if (FView != nullptr) {
        FView->ShowPreview(false);
    }
    EndBusy();
}

void TDaylume::Tick() {
    if (FCycle) {
        FCycle->CheckState(false);
    }
}

void TDaylume::Woke() {
    CatchUp();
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
    if (FState.ManualOffset != 0) {
        qCInfo(lcApp, "a new curve: the brightness set by hand (%+d%%) no longer applies", FState.ManualOffset);
        FState.ManualOffset = 0;
    }
    // A query may have found or been given a new location.
    SettingsChanged();
}

void TDaylume::ChangedOutside(int shown, int requested, bool battery) {
    if (!battery) {
        // The trackbar's handler finds the panel already there and sets nothing.
        SetBrightCurPosition(shown);
    }
    // While a mode holds the panel the curve is not running, and the change is no difference to it.
    if (!FState.PauseMode && !FState.GameMode) {
        FState.ManualOffset = std::clamp(FState.ManualOffset + shown - requested, -100, 100);
        qCInfo(lcApp, "the curve follows the brightness set by hand: %+d%%", FState.ManualOffset);
    }
}

bool TDaylume::MayClose() {
    if (FBusy > 0) {
        FCloseRequested = true;
        return false;
    }
    return true;
}

void TDaylume::SetBrightCurPosition(int position) {
    if (FView != nullptr) {
        FView->SetTrackbarPosition(DaylumeView::TTrackbar::BrightCur, position);
    }
}

void TDaylume::DisplayInfo() {
    if (FView != nullptr) {
        FView->DisplayInfo();
    }
    RefreshTaskbar();
}

void TDaylume::QueryInfo(const QString& kwargs) {
    FQuery->QueryInfo(kwargs);
    CurveReplaced();
    DisplayInfo();
}

void TDaylume::RefreshCurve() {
    QueryInfoLocal();
}

void TDaylume::QueryInfo() {
    QueryInfo(QString());
}

void TDaylume::QueryInfoLocal() {
    FQuery->QueryInfoLocal();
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
        FView->ShowModes(FConsoleMode, FState.PauseMode, FState.GameMode);
    }
}

void TDaylume::RefreshTaskbar() {
    if (!FTaskBar || FView == nullptr) {
        return;
    }
    UpdateTaskbarState(FTaskBar.get(), this, FState, [this](const QString& name) { return LoadIcon(name); });
    const std::array<QString, 4> tips = FView->ModeButtonTexts();
    AddThumbButtons(FTaskBar.get(), this,
                    {FView->IsShown(),
                     {tips[0], tips[1], tips[2], tips[3]},
                     [this](const QString& name) { return FContext.LoadBitmap ? FContext.LoadBitmap(name) : QImage(); },
                     [this](int index) { ThumbButton(index); }});
}

QString TDaylume::AskForLine() {
    if (FView == nullptr) {
        return {};
    }
    qCInfo(lcApp, "a script asks for a line of input");
    BeginBusy();
    const QString text = FView->AskForLine();
    EndBusy();
    return text;
}

void TDaylume::BeginBusy() {
    ++FBusy;
}

void TDaylume::EndBusy() {
    if (--FBusy == 0 && FCloseRequested) {
        FCloseRequested = false;
        QTimer::singleShot(0, this, [this] {
            if (FView != nullptr) {
                FView->CloseWindow();
            }
        });
    }
}

QIcon TDaylume::LoadIcon(const QString& name) const {
    return FContext.LoadIcon ? FContext.LoadIcon(name) : QIcon();
}
