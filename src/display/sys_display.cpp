#include "display/sys_display.h"

#include "display/display_log.h"

#include <algorithm>
#include <initializer_list>

namespace {

// Below this a step of a fade would not be seen, and the panel's driver would only be kept busy.
constexpr int MinFadeStepMSecs = 16;

// The watch's pace for backends that cannot tell their changes: a change shows within a quarter
// of a second.
constexpr int PollMSecs = 250;
// Its pace when they all notify: only in case a notice was lost (a kernel event dropped, an X event
// read by another user of a shared connection); each wake-up costs a laptop's battery.
constexpr int NoticeBackstopMSecs = 5000;

// The limits of a component that has no shared state to read them from, as when it is made.
constexpr std::uint8_t UnsetBrightnessMin = 25;
constexpr std::uint8_t UnsetBrightnessMax = 85;
constexpr std::uint8_t UnsetBrightnessNor = 0;

}  // namespace

TSysDisplay::TSysDisplay(std::unique_ptr<LcdDevice> device, std::unique_ptr<PowerSource> power,
                         std::unique_ptr<ScreenSaverProbe> screenSaver, std::unique_ptr<GammaRamp> gamma,
                         QObject* owner)
    : QObject(owner),
      FDevice(device ? std::move(device) : std::make_unique<TUnavailableLcdDevice>()),
      FPower(power ? std::move(power) : std::make_unique<TUnavailablePowerSource>()),
      FScreenSaver(screenSaver ? std::move(screenSaver) : std::make_unique<TUnavailableScreenSaverProbe>()),
      FGammaRamp(gamma ? std::move(gamma) : std::make_unique<TUnavailableGammaRamp>()) {
    _SysBrightness = GetSysBrightness();
    FRequestedAC = _SysBrightness.ucACBrightness;
    FRequestedDC = _SysBrightness.ucDCBrightness;
    GetSysBrightnessList();
    FSysGammaRead = FGammaRamp->Read(FSysGamma);
    // The battery rule of the first cycle must not wait for the first tick of the watch.
    CheckPowerSource();

    FFadeTimer = new QTimer(this);
    FFadeTimer->setTimerType(Qt::PreciseTimer);
    connect(FFadeTimer, &QTimer::timeout, this, &TSysDisplay::FadeStep);

    FTimer = new QTimer(this);
    FTimer->setTimerType(Qt::PreciseTimer);
    connect(FTimer, &QTimer::timeout, this, &TSysDisplay::CheckSystemState);
    UpdateWatchInterval();
    FTimer->start();

    for (ChangeNotifier* backend :
         std::initializer_list<ChangeNotifier*>{FDevice.get(), FPower.get(), FScreenSaver.get()}) {
        backend->SetChangeHandler([this] { ScheduleCheck(); });
    }
}

TSysDisplay::~TSysDisplay() {
    PutBack();
}

bool TSysDisplay::PutBack() {
    if (FPutBack) {
        return *FPutBack;
    }
    for (ChangeNotifier* backend :
         std::initializer_list<ChangeNotifier*>{FDevice.get(), FPower.get(), FScreenSaver.get()}) {
        backend->SetChangeHandler({});
    }
    // The brightness put back below must be the last word, not a step of a fade.
    FFadeTimer->stop();
    if (FTimer) {
        FTimer->stop();
        delete FTimer;
        FTimer = nullptr;
    }
    // Whatever this run did to the ramp is undone, whether or not the brightness is restored.
    if (FSysGammaRead) {
        FGammaRamp->RestoreSaved();
    }
    _SysBrightness.ucDisplayPolicy = DISPLAYPOLICY_BOTH;
    FPutBack = FDevice->SetDisplayBrightness(_SysBrightness);
    return *FPutBack;
}

TBRIGHTNESS TSysDisplay::GetSysBrightness() {
    // A failed read leaves the record as prefilled: both values read as 0.
    TBRIGHTNESS value{DISPLAYPOLICY_BOTH, 0, 0};
    FDevice->QueryDisplayBrightness(value);
    value.ucDisplayPolicy = DISPLAYPOLICY_BOTH;
    return value;
}

void TSysDisplay::SetSysBrightness(const TBRIGHTNESS& value) {
    FDevice->SetDisplayBrightness(value);
}

void TSysDisplay::GetSysBrightnessList() {
    TBRIGHTNESSLIST list{};
    const int count = FDevice->QuerySupportedBrightness(list);
    _SysBrightnessList = list;
    _SysBrightnessListCount = qBound(0, count, static_cast<int>(list.size()));
}

std::uint8_t TSysDisplay::ACBrightness() {
    // Mid-fade the panel shows a level on the way; the rest of the program deals in where it goes.
    return Fading() ? FRequestedAC : GetSysBrightness().ucACBrightness;
}

void TSysDisplay::SetACBrightness(std::uint8_t value) {
    FFadeTimer->stop();
    FFadeSteps.clear();
    SetSysBrightness({DISPLAYPOLICY_AC, value, value});
    FBrightnessAC = value;
    FRequestedAC = value;
}

bool TSysDisplay::Fading() const {
    return FFadeTimer->isActive();
}

void TSysDisplay::FadeACBrightness(std::uint8_t value) {
    const std::uint8_t from = GetSysBrightness().ucACBrightness;  // mid-fade: the level on the way
    if (AlreadyShown(from, value)) {
        FBrightnessAC = value;
        FRequestedAC = value;
        return;
    }
    std::vector<std::uint8_t> steps;
    for (int i = 0; i < _SysBrightnessListCount; ++i) {
        const std::uint8_t level = _SysBrightnessList[static_cast<std::size_t>(i)];
        if (level > std::min(from, value) && level < std::max(from, value)) {
            steps.push_back(level);
        }
    }
    if (FFadeMSecs <= 0 || FInBattery || steps.empty()) {
        SetACBrightness(value);
        return;
    }
    std::sort(steps.begin(), steps.end());
    steps.erase(std::unique(steps.begin(), steps.end()), steps.end());
    if (value < from) {
        std::reverse(steps.begin(), steps.end());
    }
    steps.push_back(value);
    // A panel with many levels is faded through an even selection of them; the target stays last.
    const std::size_t most = static_cast<std::size_t>(std::max(1, FFadeMSecs / MinFadeStepMSecs));
    if (steps.size() > most) {
        std::vector<std::uint8_t> thinned;
        for (std::size_t k = 1; k <= most; ++k) {
            thinned.push_back(steps[k * steps.size() / most - 1]);
        }
        steps = std::move(thinned);
    }
    FFadeTimer->stop();
    FFadeTimer->setInterval(std::max(1, FFadeMSecs / static_cast<int>(steps.size())));
    FFadeSteps = std::move(steps);
    FBrightnessAC = value;
    FRequestedAC = value;
    FadeStep();
    if (!FFadeSteps.empty()) {
        FFadeTimer->start();
    }
}

void TSysDisplay::FadeStep() {
    if (FFadeSteps.empty()) {
        FFadeTimer->stop();
        return;
    }
    const std::uint8_t level = FFadeSteps.front();
    FFadeSteps.erase(FFadeSteps.begin());
    SetSysBrightness({DISPLAYPOLICY_AC, level, level});
    if (FFadeSteps.empty()) {
        FFadeTimer->stop();
    }
}

bool TSysDisplay::AlreadyShown(std::uint8_t shown, std::uint8_t value) const {
    // The cycle asks for the same value every minute all night (the lower limit) and all the time on
    // battery. Where changes made outside are watched the panel's values are ours or known, so a
    // value the panel holds needs no write (for logind a bus call each time). Unwatched, the write
    // is what puts the value back over someone else's.
    return FWatchOutside && !Fading() && shown == value;
}

void TSysDisplay::SetDCBrightness(std::uint8_t value) {
    if (AlreadyShown(GetSysBrightness().ucDCBrightness, value)) {
        FRequestedDC = value;
        return;
    }
    SetSysBrightness({DISPLAYPOLICY_DC, value, value});
    FRequestedDC = value;
}

int TSysDisplay::GetBrightnessIndex(int bright) const {
    for (int i = 0; i < _SysBrightnessListCount; ++i) {
        if (_SysBrightnessList[static_cast<std::size_t>(i)] == bright) {
            return i;
        }
    }
    for (int i = 1; i < _SysBrightnessListCount; ++i) {
        if (_SysBrightnessList[static_cast<std::size_t>(i - 1)] <= bright &&
            bright < _SysBrightnessList[static_cast<std::size_t>(i)]) {
            return i;
        }
    }
    return -1;
}

std::uint8_t TSysDisplay::Levels(int index) const {
    if (index < 0 || index >= _SysBrightnessListCount) {
        return 50;
    }
    return _SysBrightnessList[static_cast<std::size_t>(index)];
}

std::uint8_t TSysDisplay::BrightnessMin() const {
    return FLimits != nullptr ? FLimits->BrightnessMin : UnsetBrightnessMin;
}

std::uint8_t TSysDisplay::BrightnessMax() const {
    return FLimits != nullptr ? FLimits->BrightnessMax : UnsetBrightnessMax;
}

std::uint8_t TSysDisplay::BrightnessNor() const {
    if (FBrightnessNor) {
        return *FBrightnessNor;
    }
    return FLimits != nullptr ? FLimits->BrightnessNor : UnsetBrightnessNor;
}

void TSysDisplay::SetInScreenSaver(bool value) {
    if (value == FInScreenSaver) {
        return;
    }
    FInScreenSaver = value;
    Q_EMIT ScreenSaverChanged(value);
}

void TSysDisplay::SetWatchOutside(bool value) {
    FWatchOutside = value;
    UpdateWatchInterval();
}

void TSysDisplay::SetAsleep(bool value) {
    if (!value && FAsleep && FWatchOutside) {
        CheckOutsideChange();
    }
    FAsleep = value;
}

void TSysDisplay::UpdateWatchInterval() {
    const bool notified =
        FPower->NotifiesChanges() && FScreenSaver->NotifiesChanges() && (!FWatchOutside || FDevice->NotifiesChanges());
    FTimer->setInterval(notified ? NoticeBackstopMSecs : PollMSecs);
}

void TSysDisplay::ScheduleCheck() {
    if (FCheckScheduled) {
        return;
    }
    FCheckScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            FCheckScheduled = false;
            CheckSystemState();
        },
        Qt::QueuedConnection);
}

void TSysDisplay::CheckSystemState() {
    CheckPowerSource();
    SetInScreenSaver(FScreenSaver->Running());
    if (FWatchOutside) {
        CheckOutsideChange();
    }
}

void TSysDisplay::CheckOutsideChange() {
    // Our own writes are on their way during a fade and dimmed by us in the screen saver.
    if (FInScreenSaver || Fading()) {
        return;
    }
    TBRIGHTNESS shown{};
    if (!FDevice->PollOutsideChange(shown)) {
        return;
    }
    const bool changedAC = shown.ucDisplayPolicy == DISPLAYPOLICY_AC || shown.ucDisplayPolicy == DISPLAYPOLICY_BOTH;
    const bool changedDC = shown.ucDisplayPolicy == DISPLAYPOLICY_DC || shown.ucDisplayPolicy == DISPLAYPOLICY_BOTH;
    const bool cameBack = FDevice->TakeReappearance();
    // Only the value the panel shows now is the user's choice; the other one is kept for its source.
    std::uint8_t requested = 0;
    std::uint8_t value = 0;
    if (!FInBattery && changedAC) {
        requested = FRequestedAC;
        value = FRequestedAC = FBrightnessAC = shown.ucACBrightness;
    } else if (FInBattery && changedDC) {
        requested = FRequestedDC;
        value = FRequestedDC = shown.ucDCBrightness;
    } else {
        return;
    }
    const char* const which = FInBattery ? "battery brightness" : "brightness";
    if (FAsleep) {
        qCInfo(lcDisplay, "%s changed across sleep: %d%% (asked for %d%%); not taken as the user's", which, value,
               requested);
    } else if (cameBack) {
        qCInfo(lcDisplay, "the backlight came back at %d%% (%s asked for: %d%%); not taken as the user's", value, which,
               requested);
        Q_EMIT DeviceReturned();
    } else {
        qCInfo(lcDisplay, "%s set outside the program: %d%% (asked for %d%%)", which, value, requested);
        Q_EMIT ChangedOutside(value, requested, FInBattery);
    }
}

void TSysDisplay::CheckPowerSource() {
    if (const auto status = FPower->ACLineStatus()) {
        const bool wasInBattery = FInBattery;
        switch (*status) {
            case 0:
            case 2:
            case 255:
                FInBattery = true;
                break;
            case 1:
                FInBattery = false;
                break;
            default:
                break;  // no meaning: keep what we know
        }
        if (FInBattery != wasInBattery) {
            FDevice->SetOnBattery(FInBattery);
        }
    }
}

void SetColorGamma(GammaRamp& device, std::uint32_t color, int gamma) {
    TGammaRamp ramp;
    if (!device.Read(ramp)) {
        return;
    }
    device.Write(BuildColorGammaRamp(ramp, color, gamma));
}
