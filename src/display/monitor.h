#pragma once

#include "display/monitor_link.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// One external monitor, driven off the user-interface thread. The link's calls run on a thread of
// the monitor's own, one at a time; of the values asked for meanwhile only the latest is written,
// and a value the monitor has already taken is not written again (a monitor keeps its brightness
// in a memory that wears). Its brightness at start is read first; a monitor that does not answer
// yet is asked again for up to OpenBound, and a value it does not take (after a wake, many a monitor
// stays silent for seconds) is tried again as long. Everything but the link runs on the thread that
// made it.
class TMonitor final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds OpenBound{15000};
    static constexpr std::chrono::milliseconds OpenRetry{500};

    // answerBound: how long a monitor that does not answer, or does not take a value, is asked again.
    explicit TMonitor(std::unique_ptr<MonitorLink> link, QObject* parent = nullptr,
                      std::chrono::milliseconds answerBound = OpenBound);
    // Ends the thread after the call it is in; nothing waiting is written (PutBack first for that).
    ~TMonitor() override;

    const QString& Id() const { return FId; }
    const QString& Name() const { return FName; }
    int I2cBus() const { return FBus; }
    const QString& Device() const { return FDevice; }

    // The brightness found at start (percent), or the one set in its place; nothing until the
    // monitor has answered (Opened). It is written to only after Opened has been handled, so that
    // whoever keeps the start values has this one first.
    std::optional<int> StartValue() const { return FStart; }
    // What the monitor gets back at the end instead of what it showed at start: the start value a
    // run that did not put it back kept.
    void SetStartValue(int percent) { FStart = percent; }
    // Asks for percent (clamped to 0..100); returns at once. Before the monitor has answered, the
    // latest value waits.
    void Set(int percent);
    // The value last asked for (clamped); nothing before the first.
    std::optional<int> Asked() const { return FAsked; }
    // What the monitor last showed or took (percent); nothing until it has answered.
    std::optional<int> Shown() const { return FShown; }
    // Whether the monitor is answering: it has been opened and its last write was taken.
    bool Answering() const { return FStart.has_value() && !FFailing; }
    // Whether it gave no answer within the bound at start: it is asked nothing more.
    bool GaveUp() const { return FGaveUp; }
    // Reads what the monitor shows now (something else may have set it); tells ChangedOutside
    // when that is not what it last took.
    void Recheck();
    // The monitor has gone: its thread ends after the call it is in, without being waited for,
    // and nothing more is written or told.
    void Leave();
    // Puts the start value back and waits up to bound for the monitor to take it. Whether it did;
    // false for a monitor that never answered (and was never written to). Nothing is written after
    // it, and nothing is told. In two halves, so that several monitors take theirs at once.
    bool PutBack(std::chrono::milliseconds bound) {
        BeginPutBack();
        return FinishPutBack(bound);
    }
    void BeginPutBack();
    bool FinishPutBack(std::chrono::milliseconds bound);

Q_SIGNALS:
    // The monitor has answered for the first time, with its brightness then (percent).
    void Opened(int startValue);
    // The monitor did not answer within OpenBound, or stopped taking writes; said once each time.
    void Silent();
    // The monitor took a value (percent): Shown changed.
    void Took(int value);
    // A recheck found the monitor showing value (percent), which it had not taken from us: another
    // program set it. Shown changed.
    void ChangedOutside(int value);

private:
    struct TShared;
    using TReport = std::function<void(std::function<void(TMonitor&)>)>;

    // Tells the thread to end after the call it is in, with nothing more to write or tell.
    void Halt();
    // The monitor's thread.
    static void Run(const std::shared_ptr<TShared>& shared, const TReport& report);
    // From the monitor's thread, on this one's: the first answer, and each write.
    void Opening(std::optional<int> start);
    void Wrote(int value, bool taken);
    void ReadBack(int value);

    QString FId;
    QString FName;
    QString FDevice;
    int FBus = -1;
    std::optional<int> FStart;
    std::optional<int> FShown;
    std::optional<int> FAsked;
    std::optional<int> FPutBackValue;  // what BeginPutBack asked for
    bool FPuttingBack = false;
    bool FFailing = false;
    bool FGaveUp = false;
    std::shared_ptr<TShared> FShared;
};
