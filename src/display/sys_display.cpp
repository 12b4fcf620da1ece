#include "display/sys_display.h"

TSysDisplay::TSysDisplay(std::unique_ptr<LcdDevice> device, std::unique_ptr<PowerSource> power,
                         std::unique_ptr<ScreenSaverProbe> screenSaver, std::unique_ptr<GammaRamp> gamma,
                         QObject* owner)
    : QObject(owner),
      FDevice(device ? std::move(device) : std::make_unique<TUnavailableLcdDevice>()),
      FPower(power ? std::move(power) : std::make_unique<TUnavailablePowerSource>()),
      FScreenSaver(screenSaver ? std::move(screenSaver) : std::make_unique<TUnavailableScreenSaverProbe>()),
      FGammaRamp(gamma ? std::move(gamma) : std::make_unique<TUnavailableGammaRamp>()) {
    _SysBrightness = GetSysBrightness();
    GetSysBrightnessList();
    FSysGammaRead = FGammaRamp->Read(FSysGamma);
    FLogEnabled = false;
    FLog.clear();

    FTimer = new QTimer(this);
    FTimer->setInterval(250);
    FTimer->setTimerType(Qt::PreciseTimer);
    connect(FTimer, &QTimer::timeout, this, &TSysDisplay::CheckSystemState);
    FTimer->start();
}

TSysDisplay::~TSysDisplay() {
    if (FTimer) {
        FTimer->stop();
        delete FTimer;
        FTimer = nullptr;
    }
    // Whatever this run did to the ramp is undone, whether or not the brightness is restored.
    if (FSysGammaRead) {
        FGammaRamp->RestoreSaved();
    }
    if (FRestoreStartupValueAtExit) {
        _SysBrightness.ucDisplayPolicy = DISPLAYPOLICY_BOTH;
        SetSysBrightness(_SysBrightness);
    }
    FLog.clear();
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

void TSysDisplay::AddLog(const char* format, int value) {
    if (FLogEnabled) {
        FLog.append(QString::asprintf(format, value));
    }
}

std::uint8_t TSysDisplay::ACBrightness() {
    const std::uint8_t value = GetSysBrightness().ucACBrightness;
    AddLog("GetACBright = %d", value);
    return value;
}

void TSysDisplay::SetACBrightness(std::uint8_t value) {
    SetSysBrightness({DISPLAYPOLICY_AC, value, value});
    FBrightnessAC = value;
    AddLog("SetACBright = %d", value);
}

std::uint8_t TSysDisplay::DCBrightness() {
    const std::uint8_t value = GetSysBrightness().ucDCBrightness;
    AddLog("GetDCBright = %d", value);
    return value;
}

void TSysDisplay::SetDCBrightness(std::uint8_t value) {
    SetSysBrightness({DISPLAYPOLICY_DC, value, value});
    AddLog("SetDCBright = %d", value);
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

int TSysDisplay::LevelsIndex() {
    return GetBrightnessIndex(ACBrightness());
}

void TSysDisplay::SetInScreenSaver(bool value) {
    if (value == FInScreenSaver) {
        return;
    }
    if (value) {
        if (FBrightnessAC != FBrightnessCur) {
            FBrightnessCur = FBrightnessAC;
            AddLog("KeepBright = %d", FBrightnessCur);
            SetACBrightness(FBrightnessMin);
            AddLog("SetBright = %d", FBrightnessMin);
        }
    } else if (FBrightnessCur != FBrightnessAC) {
        SetACBrightness(FBrightnessCur);
        AddLog("RestoreBright = %d", FBrightnessCur);
    }
    FInScreenSaver = value;
}

void TSysDisplay::CheckSystemState() {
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
    SetInScreenSaver(FScreenSaver->Running());
}

void TSysDisplay::SetGamma(std::uint16_t value) {
    TGammaRamp ramp;
    if (!FGammaRamp->Read(ramp)) {
        return;
    }
    FGamma = static_cast<std::uint16_t>(qBound(2, int{value}, 44));
    FGammaRamp->Write(BuildGammaRamp(ramp, value));
}

void SetColorGamma(GammaRamp& device, std::uint32_t color, int gamma) {
    TGammaRamp ramp;
    if (!device.Read(ramp)) {
        return;
    }
    device.Write(BuildColorGammaRamp(ramp, color, gamma));
}
