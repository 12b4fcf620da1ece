/*
 * Converts between a monitor's raw brightness and percent, keeping the handle and the range
 * between calls. Reads and writes get the handle on demand, and a failed call drops it. The
 * maximum from the last read outlives a dropped handle, so a write after reopening still scales by
 * it. Nothing here locks, so calls on one link must not overlap.
 */
#include "display/ddc/ddc_monitor_link.h"

#include "display/display_log.h"

#include <algorithm>

TDdcMonitorLink::TDdcMonitorLink(std::shared_ptr<DdcApi> api, int bus, QString id, QString name)
    : FApi(std::move(api)), FBus(bus), FId(std::move(id)), FName(std::move(name)) {}

TDdcMonitorLink::~TDdcMonitorLink() = default;

DdcHandle* TDdcMonitorLink::Handle() {
    if (!FHandle) {
        QString why;
        FHandle = FApi->Open(FBus, &why);
        if (!FHandle) {
            Fault(QStringLiteral("cannot be opened: ") + why);
        }
    }
    return FHandle.get();
}

void TDdcMonitorLink::Fault(const QString& why) {
    // Dropped before the check for a repeated reason, so that a failure that is not logged again
    // still leads to a fresh open.
    FHandle.reset();
    if (why == FLoggedWhy) {
        return;
    }
    FLoggedWhy = why;
    qCInfo(lcDisplay, "monitor %s on i2c-%d over DDC/CI %s", qUtf8Printable(FName), FBus, qUtf8Printable(why));
}

std::optional<int> TDdcMonitorLink::Read() {
    DdcHandle* handle = Handle();
    if (handle == nullptr) {
        return std::nullopt;
    }
    QString why;
    const std::optional<TVcpValue> value = handle->ReadBrightness(&why);
    if (!value) {
        Fault(QStringLiteral("gives no brightness: ") + why);
        return std::nullopt;
    }
    // The handle stays, since the monitor did answer; forgetting the range makes the next write
    // read first.
    if (value->Max <= 0) {
        // It answers, but with no range to take a percentage of.
        FMax.reset();
        return std::nullopt;
    }
    FMax = value->Max;
    // Adding half the divisor rounds to the nearest: 33 of 80 gives (3300 + 40) / 80 = 41. A
    // current value above the maximum reads as 100.
    return static_cast<int>((qint64{100} * std::clamp(value->Current, 0, *FMax) + *FMax / 2) / *FMax);
}

bool TDdcMonitorLink::Write(int percent) {
    // A successful read has set FMax, which the scaling below relies on.
    if (!FMax && !Read()) {
        return false;
    }
    DdcHandle* handle = Handle();
    if (handle == nullptr) {
        return false;
    }
    // The reverse of the scaling in Read: 41 percent of 80 gives (3280 + 50) / 100 = 33.
    const int raw = static_cast<int>((qint64{std::clamp(percent, 0, 100)} * *FMax + 50) / 100);
    QString why;
    if (!handle->WriteBrightness(raw, &why)) {
        Fault(QStringLiteral("did not take a brightness: ") + why);
        return false;
    }
    return true;
}
