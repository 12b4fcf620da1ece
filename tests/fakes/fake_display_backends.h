/*
 * Tests drive the display component through these backends: they set the public fields, the
 * component calls the virtual methods, and the recorded requests, writes and counters show what it
 * asked for. Each Borrowed class forwards calls by reference to an object the test owns, and that
 * object must outlive it. Where a backend reports changes, the wrapper installs a handler on its
 * target, so Tell() on the fake reaches the wrapper's own NotifyChange() and whoever listens
 * there. Tell() does not look at notifies, which only answers NotifiesChanges().
 */
#pragma once

#include "display/gamma_ramp.h"
#include "display/lcd_device.h"
#include "display/power_source.h"
#include "display/screen_saver_probe.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

// A panel that records every request and fails on demand. The tests keep a pointer to it after
// handing it over to the display component.
class FakeLcdDevice final : public LcdDevice {
public:
    enum class Request { Levels, Query, Set };

    QString Name() const override { return QStringLiteral("fake"); }
    // The count returned is the size of levels, so levels has to fit into the caller's list. A
    // return of 0 stands for a failure as well as for an empty levels.
    int QuerySupportedBrightness(TBRIGHTNESSLIST& list) override {
        requests.push_back(Request::Levels);
        if (fail) {
            return 0;
        }
        for (std::size_t i = 0; i < levels.size(); ++i) {
            list[i] = levels[i];
        }
        return static_cast<int>(levels.size());
    }
    bool QueryDisplayBrightness(TBRIGHTNESS& b) override {
        requests.push_back(Request::Query);
        if (fail) {
            return false;
        }
        b = {7, ac, dc};  // the component must not trust the policy byte it gets back
        return true;
    }
    bool SetDisplayBrightness(const TBRIGHTNESS& b) override {
        requests.push_back(Request::Set);
        // Recorded before fail is looked at, so a refused request still shows up in sent while ac
        // and dc keep their old values.
        sent.push_back(b);
        if (fail) {
            return false;
        }
        // Each policy bit guards its own value. With ac 60 and dc 40, a request for AC 80 and DC
        // 20 that carries only DISPLAYPOLICY_AC leaves ac 80 and dc 40.
        if (b.ucDisplayPolicy & DISPLAYPOLICY_AC) {
            ac = b.ucACBrightness;
        }
        if (b.ucDisplayPolicy & DISPLAYPOLICY_DC) {
            dc = b.ucDCBrightness;
        }
        return true;
    }
    void SetOnBattery(bool value) override { onBattery.push_back(value); }
    // Tells the change set in outside once, as the panel's own.
    bool PollOutsideChange(TBRIGHTNESS& shown) override {
        ++outsidePolls;
        if (!outside) {
            return false;
        }
        shown = *outside;
        // Cleared so that the next poll answers false until the test sets outside again.
        outside.reset();
        // The panel takes over the change, so a later QueryDisplayBrightness() agrees with what
        // was told here.
        if (shown.ucDisplayPolicy & DISPLAYPOLICY_AC) {
            ac = shown.ucACBrightness;
        }
        if (shown.ucDisplayPolicy & DISPLAYPOLICY_DC) {
            dc = shown.ucDCBrightness;
        }
        return true;
    }

    // The change told last came with the device's return.
    bool TakeReappearance() override { return std::exchange(reappeared, false); }

    bool NotifiesChanges() const override { return notifies; }
    void Tell() const { NotifyChange(); }

    bool notifies = false;
    std::optional<TBRIGHTNESS> outside;
    // Set by the test beside outside; polling leaves it alone, and the first TakeReappearance()
    // clears it.
    bool reappeared = false;
    int outsidePolls = 0;
    std::vector<std::uint8_t> levels{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100};
    std::uint8_t ac = 60;
    std::uint8_t dc = 40;
    // Fails the level list, the query and the set; polling for an outside change goes on
    // regardless.
    bool fail = false;
    std::vector<Request> requests;
    std::vector<TBRIGHTNESS> sent;
    std::vector<bool> onBattery;
};

class FakePowerSource final : public PowerSource {
public:
    std::optional<std::uint8_t> ACLineStatus() override {
        ++questions;
        return status;
    }
    bool NotifiesChanges() const override { return notifies; }
    void Tell() const { NotifyChange(); }

    // Handed back as it stands; an empty optional makes the source give no answer.
    std::optional<std::uint8_t> status = AC_LINE_ONLINE;
    bool notifies = false;
    int questions = 0;
};

class FakeScreenSaverProbe final : public ScreenSaverProbe {
public:
    bool Running() override { return running; }
    bool NotifiesChanges() const override { return notifies; }
    bool Available() const override { return available; }
    bool Settled() const override { return settled; }
    QString Describe() const override { return name; }
    void Tell() const { NotifyChange(); }

    bool running = false;
    bool notifies = false;
    bool available = true;
    bool settled = true;
    QString name = QStringLiteral("the test's probe tells it");
};

class FakeGammaRamp final : public GammaRamp {
public:
    FakeGammaRamp() {
        for (std::size_t i = 0; i < current.size(); ++i) {
            // Each run of 256 entries climbs evenly over the full 16-bit range: 0 gives 0, 128
            // gives 32896 and 255 gives 65535.
            current[i] = static_cast<std::uint16_t>((i % 256) * 257);
        }
        current[0] = 1234;  // recognisable entry 0 of red
    }
    bool Read(TGammaRamp& ramp) override {
        if (!readable) {
            return false;
        }
        ramp = current;
        return true;
    }
    // Succeeds whatever readable says, and the ramp written is what the next successful Read()
    // returns.
    bool Write(const TGammaRamp& ramp) override {
        writes.push_back(ramp);
        current = ramp;
        return true;
    }
    // Only counted: current keeps the last ramp written.
    void RestoreSaved() override { ++restores; }

    TGammaRamp current{};
    bool readable = true;
    std::vector<TGammaRamp> writes;
    int restores = 0;
};

// Hands the display component a backend that stays the test's own, so the test can look at it
// after the component is gone.
class BorrowedLcdDevice final : public LcdDevice {
public:
    explicit BorrowedLcdDevice(LcdDevice& target) : FTarget(target) {
        FTarget.SetChangeHandler([this] { NotifyChange(); });
    }
    // The handler holds this wrapper's address and the target lives on, so without clearing it a
    // later Tell() would call into a destroyed object.
    ~BorrowedLcdDevice() override { FTarget.SetChangeHandler({}); }
    bool NotifiesChanges() const override { return FTarget.NotifiesChanges(); }
    QString Name() const override { return FTarget.Name(); }
    int QuerySupportedBrightness(TBRIGHTNESSLIST& l) override { return FTarget.QuerySupportedBrightness(l); }
    bool QueryDisplayBrightness(TBRIGHTNESS& b) override { return FTarget.QueryDisplayBrightness(b); }
    bool SetDisplayBrightness(const TBRIGHTNESS& b) override { return FTarget.SetDisplayBrightness(b); }
    void SetOnBattery(bool v) override { FTarget.SetOnBattery(v); }
    bool PollOutsideChange(TBRIGHTNESS& b) override { return FTarget.PollOutsideChange(b); }
    bool TakeReappearance() override { return FTarget.TakeReappearance(); }

private:
    LcdDevice& FTarget;
};

class BorrowedPowerSource final : public PowerSource {
public:
    explicit BorrowedPowerSource(PowerSource& target) : FTarget(target) {
        FTarget.SetChangeHandler([this] { NotifyChange(); });
    }
    ~BorrowedPowerSource() override { FTarget.SetChangeHandler({}); }
    bool NotifiesChanges() const override { return FTarget.NotifiesChanges(); }
    std::optional<std::uint8_t> ACLineStatus() override { return FTarget.ACLineStatus(); }

private:
    PowerSource& FTarget;
};

class BorrowedScreenSaverProbe final : public ScreenSaverProbe {
public:
    explicit BorrowedScreenSaverProbe(ScreenSaverProbe& target) : FTarget(target) {
        FTarget.SetChangeHandler([this] { NotifyChange(); });
    }
    ~BorrowedScreenSaverProbe() override { FTarget.SetChangeHandler({}); }
    bool NotifiesChanges() const override { return FTarget.NotifiesChanges(); }
    bool Running() override { return FTarget.Running(); }
    bool Available() const override { return FTarget.Available(); }
    bool Settled() const override { return FTarget.Settled(); }
    QString Describe() const override { return FTarget.Describe(); }

private:
    ScreenSaverProbe& FTarget;
};

class BorrowedGammaRamp final : public GammaRamp {
public:
    // No change handler is passed on here, so there is none to clear on destruction.
    explicit BorrowedGammaRamp(GammaRamp& target) : FTarget(target) {}
    bool Read(TGammaRamp& r) override { return FTarget.Read(r); }
    bool Write(const TGammaRamp& r) override { return FTarget.Write(r); }
    void RestoreSaved() override { FTarget.RestoreSaved(); }

private:
    GammaRamp& FTarget;
};
