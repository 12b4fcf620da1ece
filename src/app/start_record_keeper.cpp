#include "app/start_record_keeper.h"

#include "app/app_log.h"
#include "display/sys_display.h"
#include "platform/start_record.h"

void TStartRecordKeeper::Adopt(TSysDisplay& display) const {
    if (FPath.isEmpty()) {
        return;
    }
    const TStartRecord record(FPath);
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

void TStartRecordKeeper::Release() const {
    if (!FPath.isEmpty()) {
        TStartRecord(FPath).Remove();
    }
}
