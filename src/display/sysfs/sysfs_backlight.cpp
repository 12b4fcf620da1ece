#include "display/sysfs/sysfs_backlight.h"

#include "display/display_log.h"
#include "display/sysfs/uevent_listener.h"
#include "logind_session_proxy.h"

#include <QDBusError>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <charconv>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// round(numerator / denominator) for numerator >= 0 and denominator > 0, halves rounding up. In 64
// bits because percent * max_brightness overflows an int on panels with millions of steps.
qint64 RoundedQuotient(qint64 numerator, qint64 denominator) {
    return (2 * numerator + denominator) / (2 * denominator);
}

const QString LogindService = QStringLiteral("org.freedesktop.login1");
const QString LogindSessionPath = QStringLiteral("/org/freedesktop/login1/session/auto");
const QString BacklightSubsystem = QStringLiteral("backlight");

}  // namespace

TSysfsBacklight::TSysfsBacklight(QString deviceDir, const QDBusConnection& systemBus, QObject* parent)
    : QObject(parent),
      FDeviceDir(QDir::cleanPath(deviceDir)),
      FName(QFileInfo(FDeviceDir).fileName()),
      FUseLogind(systemBus.isConnected()) {
    if (FUseLogind) {
        FLogind = new TLogindSessionProxy(LogindService, LogindSessionPath, systemBus, this);
    } else {
        qCInfo(lcDisplay).noquote() << QStringLiteral(
                                           "Backlight %1: not connected to logind; writing %2/brightness directly")
                                           .arg(FName, FDeviceDir);
    }
    const auto max = ReadNumberAttribute(QStringLiteral("max_brightness"));
    const auto raw = ReadNumberAttribute(QStringLiteral("brightness"));
    if (max && raw) {
        FAC = FDC = static_cast<std::uint8_t>(RawToPercent(*raw, *max));
        FMax = *max;
        FExpectedRaw = FFoundRaw = raw;
    }
}

TSysfsBacklight::~TSysfsBacklight() {
    if (FWaiting && FUseLogind) {
        // The answer would come to nobody.
        FLogind->SetBrightness(BacklightSubsystem, FName, static_cast<uint>(*FWaiting));
    }
    if (FPollFd >= 0) {
        ::close(FPollFd);
    }
}

QString TSysfsBacklight::Name() const {
    return FName;
}

int TSysfsBacklight::QuerySupportedBrightness(TBRIGHTNESSLIST& levels) {
    const auto max = ReadNumberAttribute(QStringLiteral("max_brightness"));
    return max ? LevelList(*max, levels) : 0;
}

bool TSysfsBacklight::QueryDisplayBrightness(TBRIGHTNESS& brightness) {
    const auto max = ReadNumberAttribute(QStringLiteral("max_brightness"));
    const auto raw = max ? ReadNumberAttribute(QStringLiteral("brightness")) : std::nullopt;
    if (!raw) {
        return false;
    }
    // The panel shows one value: the present source's is whatever the device holds now, which
    // also tells of a change made with the brightness keys; the other one only lives here. While a
    // write is still on its way the device holds the old value, and the one asked for is the truth.
    // On a panel with few steps the raw value stands for several percentages: while the device
    // holds the step of the one asked for, that one is the answer, or every read-back would look
    // like a change and the trackbar's handler would step the panel away from it.
    const bool writing = FInFlight.has_value() || FWaiting.has_value();
    const std::uint8_t asked = FOnBattery ? FDC : FAC;
    const bool holdsAsked = *max > 0 && PercentToRaw(asked, *max) == *raw;
    const auto actual = writing || holdsAsked ? asked : static_cast<std::uint8_t>(RawToPercent(*raw, *max));
    brightness.ucDisplayPolicy = DISPLAYPOLICY_BOTH;
    brightness.ucACBrightness = FOnBattery ? FAC : actual;
    brightness.ucDCBrightness = FOnBattery ? actual : FDC;
    return true;
}

bool TSysfsBacklight::SetDisplayBrightness(const TBRIGHTNESS& brightness) {
    const std::uint8_t policy = brightness.ucDisplayPolicy;
    if (policy != DISPLAYPOLICY_AC && policy != DISPLAYPOLICY_DC && policy != DISPLAYPOLICY_BOTH) {
        LogOnce(QStringLiteral("Backlight %1: display policy %2 names neither AC nor DC, ignored")
                    .arg(FName)
                    .arg(int{policy}));
        return false;
    }
    const bool setsAC = policy == DISPLAYPOLICY_AC || policy == DISPLAYPOLICY_BOTH;
    const bool setsDC = policy == DISPLAYPOLICY_DC || policy == DISPLAYPOLICY_BOTH;
    if (setsAC) {
        FAC = brightness.ucACBrightness;
    }
    if (setsDC) {
        FDC = brightness.ucDCBrightness;
    }
    if (FOnBattery ? !setsDC : !setsAC) {
        return true;  // kept for when the power source changes
    }
    return Show(FOnBattery ? FDC : FAC);
}

void TSysfsBacklight::SetOnBattery(bool onBattery) {
    if (onBattery == FOnBattery) {
        return;
    }
    FOnBattery = onBattery;
    const auto max = ReadNumberAttribute(QStringLiteral("max_brightness"));
    if (!max || *max <= 0) {
        return;
    }
    const std::uint8_t percent = FOnBattery ? FDC : FAC;
    const int raw = PercentToRaw(percent, *max);
    FOwnWrite = std::pair{raw, percent};
    // A write still on its way would land after this comparison and leave the other source's value
    // on the panel, so with one pending the new value always queues behind it.
    if (!FInFlight && ReadNumberAttribute(QStringLiteral("brightness")) == raw) {
        FExpectedRaw = raw;
        return;
    }
    Write(raw);
}

bool TSysfsBacklight::PollOutsideChange(TBRIGHTNESS& shown) {
    if (FInFlight || FWaiting || !FExpectedRaw || FMax <= 0) {
        return false;
    }
    const std::optional<int> raw = PollBrightnessFile();
    if (!raw) {
        return false;
    }
    const bool cameBack = std::exchange(FLost, false);
    if (*raw == *FExpectedRaw) {
        return false;
    }
    FCameBack = cameBack;
    FExpectedRaw = raw;
    // On a coarse panel one raw step stands for several percentages. Back at the step of our own
    // last write (a desktop's dim undone), the panel shows what we asked for, not the step's
    // percentage, which would leave the user a difference to the curve they never made.
    const auto percent =
        FOwnWrite && FOwnWrite->first == *raw ? FOwnWrite->second : static_cast<std::uint8_t>(RawToPercent(*raw, FMax));
    (FOnBattery ? FDC : FAC) = percent;
    shown.ucDisplayPolicy = FOnBattery ? DISPLAYPOLICY_DC : DISPLAYPOLICY_AC;
    shown.ucACBrightness = FAC;
    shown.ucDCBrightness = FDC;
    return true;
}

std::optional<int> TSysfsBacklight::PollBrightnessFile() {
    struct stat info {};
    if (FPollFd >= 0 && (::fstat(FPollFd, &info) != 0 || info.st_nlink == 0)) {
        // The file open here was removed: its device has gone, and a new one may stand in its place.
        ::close(FPollFd);
        FPollFd = -1;
        FLost = true;
    }
    if (FPollFd < 0) {
        const QByteArray path = QFile::encodeName(FDeviceDir + QStringLiteral("/brightness"));
        FPollFd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (FPollFd < 0) {
            FLost = true;
            return std::nullopt;  // the requests log why
        }
    }
    // A sysfs attribute is produced anew by every read from its start.
    char text[32];
    const ssize_t size = ::pread(FPollFd, text, sizeof text - 1, 0);
    if (size <= 0) {
        // The device has gone (a removed device's attribute reads fail); the next poll opens the
        // file again.
        ::close(FPollFd);
        FPollFd = -1;
        FLost = true;
        return std::nullopt;
    }
    int value = 0;
    const char* end = text + size;
    const auto [at, error] = std::from_chars(text, end, value);
    if (error != std::errc() || at == text) {
        return std::nullopt;
    }
    return value;
}

int TSysfsBacklight::LevelList(int maxBrightness, TBRIGHTNESSLIST& levels) {
    if (maxBrightness <= 0) {
        return 0;
    }
    int count = 0;
    if (maxBrightness > 100) {
        // Finer than a percent: every percentage has a raw value of its own.
        for (int percent = 0; percent <= 100; ++percent) {
            levels[count++] = static_cast<std::uint8_t>(percent);
        }
        return count;
    }
    for (int raw = 0; raw <= maxBrightness; ++raw) {
        const auto percent = static_cast<std::uint8_t>(RawToPercent(raw, maxBrightness));
        if (count == 0 || levels[count - 1] != percent) {
            levels[count++] = percent;
        }
    }
    return count;
}

int TSysfsBacklight::PercentToRaw(int percent, int maxBrightness) {
    if (maxBrightness <= 0) {
        return 0;
    }
    const qint64 raw = RoundedQuotient(qint64{std::clamp(percent, 0, 100)} * maxBrightness, 100);
    // Raw 0 turns many panels off altogether; the darkest setting must still show the desktop.
    return std::max(1, static_cast<int>(std::min<qint64>(raw, maxBrightness)));
}

int TSysfsBacklight::RawToPercent(int raw, int maxBrightness) {
    if (maxBrightness <= 0) {
        return 0;
    }
    return static_cast<int>(RoundedQuotient(qint64{100} * std::clamp(raw, 0, maxBrightness), maxBrightness));
}

std::optional<int> TSysfsBacklight::ReadNumberAttribute(const QString& attribute) {
    const QString path = FDeviceDir + u'/' + attribute;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        LogOnce(QStringLiteral("Backlight %1: cannot read %2 (%3)").arg(FName, path, file.errorString()));
        return std::nullopt;
    }
    // Attributes are a few digits and a newline; the bound keeps a stray large file out of memory.
    const QByteArray text = file.read(64).trimmed();
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok) {
        LogOnce(QStringLiteral("Backlight %1: %2 does not hold a number: \"%3\"")
                    .arg(FName, path, QString::fromUtf8(text.left(32))));
        return std::nullopt;
    }
    return value;
}

bool TSysfsBacklight::Show(int percent) {
    const auto max = ReadNumberAttribute(QStringLiteral("max_brightness"));
    if (!max) {
        return false;
    }
    if (*max <= 0) {
        LogOnce(QStringLiteral("Backlight %1: max_brightness is %2; nothing can be shown").arg(FName).arg(*max));
        return false;
    }
    // The percentage found at start (the one put back at the end) is written as the very raw value
    // found: a fine panel has several raw values per percentage, and the user's own must come back.
    const int raw = FFoundRaw && RawToPercent(*FFoundRaw, *max) == percent ? *FFoundRaw : PercentToRaw(percent, *max);
    FOwnWrite = std::pair{raw, static_cast<std::uint8_t>(percent)};
    return Write(raw);
}

bool TSysfsBacklight::Write(int raw) {
    if (!FUseLogind) {
        return WriteDirectly(raw);
    }
    if (FInFlight) {
        // Only the newest value matters; the ones in between would only make the panel flicker.
        FWaiting = raw;
        return true;
    }
    SendToLogind(raw);
    return true;
}

void TSysfsBacklight::SendToLogind(int raw) {
    // Asynchronous: logind may take its time (or the bus may hang), and the panel is set from the
    // user-interface thread.
    auto* call =
        new QDBusPendingCallWatcher(FLogind->SetBrightness(BacklightSubsystem, FName, static_cast<uint>(raw)), this);
    FInFlight = raw;
    connect(call, &QDBusPendingCallWatcher::finished, this, &TSysfsBacklight::LogindAnswered);
}

bool TSysfsBacklight::ListenForKernelEvents() {
    FEvents = std::make_unique<TUeventListener>(QByteArrayLiteral("backlight"), [this](const TUevent& event) {
        if (event.Lost || event.DevPath.endsWith('/' + QFile::encodeName(FName))) {
            NotifyChange();
        }
    });
    if (!FEvents->Listening()) {
        FEvents.reset();
    }
    return FEvents != nullptr;
}

bool TSysfsBacklight::NotifiesChanges() const {
    return FEvents != nullptr;
}

void TSysfsBacklight::LogindAnswered(QDBusPendingCallWatcher* call) {
    call->deleteLater();
    const int sent = FInFlight.value_or(0);
    FInFlight.reset();
    // Whatever the kernel announced while the call was on its way is looked at now.
    NotifyChange();
    const QDBusPendingReply<> reply = *call;
    if (reply.isError()) {
        // No logind, another seat's session, or a logind too old for SetBrightness: none of that
        // changes while we run, so asking again every minute would only fill the log.
        const QDBusError error = reply.error();
        qCWarning(lcDisplay).noquote()
            << QStringLiteral(
                   "Backlight %1: logind did not set the brightness (%2: %3); writing %4/brightness directly")
                   .arg(FName, error.name(), error.message(), FDeviceDir);
        FUseLogind = false;
        const int raw = FWaiting.value_or(sent);
        FWaiting.reset();
        WriteDirectly(raw);
        return;
    }
    if (FWaiting) {
        const int raw = *FWaiting;
        FWaiting.reset();
        SendToLogind(raw);
        return;
    }
    FExpectedRaw = sent;
}

bool TSysfsBacklight::WriteDirectly(int raw) {
    const QString path = FDeviceDir + QStringLiteral("/brightness");
    // Unbuffered, so the driver's answer to the one write() arrives here rather than at close.
    // ExistingOnly: a device that went away must not leave a stray file behind.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::ExistingOnly | QIODevice::Unbuffered)) {
        LogOnce(QStringLiteral("Backlight %1: cannot write %2 (%3)").arg(FName, path, file.errorString()));
        return false;
    }
    const QByteArray text = QByteArray::number(raw);
    if (file.write(text) != text.size()) {
        // The value stays out of the message: it changes every minute, the reason does not.
        LogOnce(QStringLiteral("Backlight %1: writing %2 failed (%3)").arg(FName, path, file.errorString()));
        return false;
    }
    FExpectedRaw = raw;
    return true;
}

void TSysfsBacklight::LogOnce(const QString& message) {
    // The program asks the panel every minute; one line per kind of trouble is enough.
    if (!FLogged.contains(message)) {
        FLogged.insert(message);
        qCWarning(lcDisplay).noquote() << message;
    }
}
