#pragma once

#include "display/screen_saver_probe.h"

#include <memory>
#include <vector>

// Every screen-saver probe this machine has, in the order they are trusted: the first that can
// tell gives the state. Probes come and go while the program runs (a screen saver that starts
// after login, a compositor that stops telling its seat's state), so the choice is made again on
// every question.
//
// The log names the probe in use once it is known, and again whenever another one takes over:
// while a probe ahead in line is still finding out whether it can tell, nothing is named yet,
// so that a fallback used for the first moment of a start is not announced as the one in use.
class TScreenSaverChain final : public ScreenSaverProbe {
public:
    explicit TScreenSaverChain(std::vector<std::unique_ptr<ScreenSaverProbe>> probes);

    bool Running() override;
    bool Available() const override;
    bool Settled() const override;
    bool NotifiesChanges() const override;
    QString Describe() const override;

private:
    // The probe asked now: the first available one; nullptr when none is.
    ScreenSaverProbe* InUse() const;
    // Names the probe in use when the choice is settled and differs from the one named last.
    void NameInUse();

    std::vector<std::unique_ptr<ScreenSaverProbe>> FProbes;
    const ScreenSaverProbe* FNamed = nullptr;
    bool FNamedAny = false;
};
