/*
 * Puts several screen-saver probes behind the interface of one. Each question goes through InUse,
 * which walks the list in order and keeps no choice between calls. A change in any probe first
 * updates the name in the log, then is passed on to the chain's own listener.
 */
#include "display/screen_saver_chain.h"

#include "display/display_log.h"

#include <algorithm>

TScreenSaverChain::TScreenSaverChain(std::vector<std::unique_ptr<ScreenSaverProbe>> probes)
    : FProbes(std::move(probes)) {
    for (const std::unique_ptr<ScreenSaverProbe>& probe : FProbes) {
        probe->SetChangeHandler([this] {
            NameInUse();
            NotifyChange();
        });
    }
    NameInUse();
}

ScreenSaverProbe* TScreenSaverChain::InUse() const {
    for (const std::unique_ptr<ScreenSaverProbe>& probe : FProbes) {
        if (probe->Available()) {
            return probe.get();
        }
    }
    return nullptr;
}

bool TScreenSaverChain::Running() {
    ScreenSaverProbe* probe = InUse();
    return probe != nullptr && probe->Running();
}

bool TScreenSaverChain::Available() const {
    return InUse() != nullptr;
}

bool TScreenSaverChain::Settled() const {
    // Settled once every probe ahead of the one in use knows that it cannot tell.
    for (const std::unique_ptr<ScreenSaverProbe>& probe : FProbes) {
        // Asked before Available: an unsettled first probe makes the chain unsettled even while
        // InUse already falls back to the second.
        if (!probe->Settled()) {
            return false;
        }
        if (probe->Available()) {
            return true;
        }
    }
    return true;
}

bool TScreenSaverChain::NotifiesChanges() const {
    // One probe that does not notify is enough to make the whole chain need polling.
    return std::all_of(FProbes.begin(), FProbes.end(),
                       [](const std::unique_ptr<ScreenSaverProbe>& probe) { return probe->NotifiesChanges(); });
}

QString TScreenSaverChain::Describe() const {
    const ScreenSaverProbe* probe = InUse();
    return probe != nullptr ? probe->Describe() : QStringLiteral("nothing tells it");
}

void TScreenSaverChain::NameInUse() {
    if (!Settled()) {
        return;
    }
    const ScreenSaverProbe* probe = InUse();
    // FNamedAny tells "nothing named yet" from "no probe available", as FNamed is nullptr in both
    // cases.
    if (FNamedAny && probe == FNamed) {
        return;
    }
    FNamed = probe;
    FNamedAny = true;
    qCInfo(lcDisplay).noquote() << QStringLiteral("Screen saver: ") + Describe();
}
