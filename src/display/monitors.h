#pragma once

#include "core/app_state.h"
#include "curve/curve_followers.h"
#include "display/monitor.h"

#include <QObject>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// The external monitors beside the panel, and the one place that decides what each gets: what the
// curve asks for, shifted by the monitor's own offset (its setting), or nothing for a monitor that
// does not follow; the lower limit, shifted alike, while the screen saver runs; its own start value
// at the end. A monitor that answers late gets what the curve asks for by then.
class TMonitors final : public QObject, public CurveFollowers {
    Q_OBJECT

public:
    // As the curve moves, a monitor is written in steps of at least this many points, except where
    // the curve reaches the lower or the upper limit: a monitor keeps its brightness in a memory
    // that wears, and one point on a monitor is not to be seen.
    static constexpr int CurveStep = 2;

    // state: the monitors' settings (TAppState::Monitors); it must outlive this object.
    // answerBound: how long each monitor is given to answer (see TMonitor).
    explicit TMonitors(TAppState& state, QObject* parent = nullptr,
                       std::chrono::milliseconds answerBound = TMonitor::OpenBound);
    ~TMonitors() override;

    // Drives the monitor behind link from now on, unless one already driven answers on the same
    // i2c bus (one monitor is never driven through two links): then the link is dropped unused,
    // logged, and false is returned.
    bool Add(std::unique_ptr<MonitorLink> link);
    // The links to the monitors there are now: a monitor driven already keeps its link (the new
    // one is dropped), one whose link is not among them has gone and is let go, and one that gave
    // no answer at start is asked again through its new link. The rest are added.
    // The monitors that cannot be reached are kept to be shown, each said once in the log.
    void Refresh(TFoundMonitors found);
    const std::vector<std::unique_ptr<TMonitor>>& List() const { return FList; }
    const std::vector<TClosedMonitor>& Closed() const { return FClosed; }
    // The monitor shown as backlight folder device (all, for an empty name) may have been set by
    // another program: it is read again.
    void Recheck(const QString& device);

    // CurveFollowers
    void Follow(std::uint8_t value) override;
    void SetDimmed(bool dimmed, std::uint8_t lower) override;
    // A monitor's setting changed: it gets what it should have now.
    void SettingChanged();

    // Gives every monitor its start value back, all at once, and waits up to bound in all. Whether
    // each monitor that answered took it. Nothing is written after it.
    bool PutBack(std::chrono::milliseconds bound);

Q_SIGNALS:
    // A monitor has answered for the first time (its StartValue is known).
    void Opened(TMonitor& monitor);
    // A monitor answered, or took a value: what the displays show has changed.
    void Changed();
    // The monitors' settings changed: a monitor that answered had none yet and has them now, with
    // no offset, so that the settings file shows a section for it where its offset can be set; or
    // another program set a monitor, and what it shows against the curve is its offset now.
    void SettingsChanged();

private:
    // What monitor gets now; nothing while the curve has asked nothing yet, or it does not follow.
    std::optional<int> TargetFor(const TMonitor& monitor) const;
    // mayHold: a step below CurveStep may wait (the curve moved on).
    void Apply(TMonitor& monitor, bool mayHold = false);
    void ChangedOutside(const TMonitor& monitor, int value);

    TAppState& FState;
    std::chrono::milliseconds FAnswerBound;
    std::vector<std::unique_ptr<TMonitor>> FList;
    std::vector<TClosedMonitor> FClosed;
    std::vector<TClosedMonitor> FSaid;  // logged already
    std::optional<std::uint8_t> FCurve;
    bool FDimmed = false;
    std::uint8_t FLower = 0;
    bool FEnded = false;
};
