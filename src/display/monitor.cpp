#include "display/monitor.h"

#include "display/display_log.h"

#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

// What the monitor's thread shares with the monitor. The thread holds it too, so that a thread
// left behind by a link that hangs at the end touches nothing that has gone.
struct TMonitor::TShared {
    std::unique_ptr<MonitorLink> Link;
    std::chrono::milliseconds AnswerBound{0};
    std::mutex Lock;
    std::condition_variable Wake;
    std::optional<int> Wanted;  // the latest value asked for and not yet handed to the link
    std::optional<int> Taken;   // what the monitor last took
    bool Recheck = false;       // what it shows is to be read again
    bool Opened = false;        // it answered, on its thread
    // Its start value is in the monitor's hands (Opening has run): only then is it written to,
    // so that a run killed right after has kept what it showed.
    bool Adopted = false;
    bool Stop = false;  // end after what is wanted now; nothing is reported from then on
    bool Idle = false;  // the thread waits with nothing to write, or has ended
    std::thread Thread;
};

// Opens the monitor, then writes what is wanted until told to stop. report(call) hands call to the
// monitor's own thread; it is made with the lock held and not at all once Stop is set, since the
// monitor may be going.
void TMonitor::Run(const std::shared_ptr<TShared>& shared, const TReport& report) {
    using Clock = std::chrono::steady_clock;
    std::optional<int> start;
    for (const auto deadline = Clock::now() + shared->AnswerBound;;) {
        {
            const std::lock_guard lock(shared->Lock);
            if (shared->Stop) {
                break;
            }
        }
        start = shared->Link->Read();
        std::unique_lock lock(shared->Lock);
        if (start || shared->Stop || Clock::now() >= deadline) {
            break;
        }
        shared->Wake.wait_for(lock, TMonitor::OpenRetry, [&shared] { return shared->Stop; });
    }
    std::unique_lock lock(shared->Lock);
    shared->Opened = start.has_value();
    shared->Taken = start;
    report([start](TMonitor& monitor) { monitor.Opening(start); });
    if (!start) {
        shared->Idle = true;
        shared->Wake.notify_all();
        return;
    }
    // Since when the monitor has taken nothing; a monitor waking up stays silent for a while.
    bool failing = false;
    bool again = false;  // the value now wanted is one not taken, tried again
    Clock::time_point failingSince;
    for (;;) {
        shared->Idle = !shared->Wanted || !shared->Adopted;
        shared->Wake.notify_all();
        shared->Wake.wait(
            lock, [&shared] { return shared->Stop || (shared->Adopted && (shared->Wanted || shared->Recheck)); });
        // Read before a value waiting is written: were the monitor set by someone else meanwhile,
        // that value would be lost under ours.
        if (shared->Adopted && std::exchange(shared->Recheck, false) && !shared->Stop) {
            shared->Idle = false;
            lock.unlock();
            const std::optional<int> shown = shared->Link->Read();
            lock.lock();
            if (shown) {
                shared->Taken = shown;
                report([value = *shown](TMonitor& monitor) { monitor.ReadBack(value); });
            }
            continue;
        }
        if (!shared->Adopted || !shared->Wanted) {
            shared->Idle = true;
            shared->Wake.notify_all();
            return;  // stopped with nothing left to write
        }
        const int value = *std::exchange(shared->Wanted, std::nullopt);
        // A new value gets the whole time to be taken.
        failing = failing && std::exchange(again, false);
        if (value == shared->Taken) {
            continue;
        }
        shared->Idle = false;
        lock.unlock();
        const bool taken = shared->Link->Write(value);
        lock.lock();
        report([value, taken](TMonitor& monitor) { monitor.Wrote(value, taken); });
        if (taken) {
            shared->Taken = value;
            failing = false;
            continue;
        }
        // Tried again for as long as a monitor is given to answer at all, unless a newer value or
        // the end comes first.
        const auto now = Clock::now();
        failingSince = failing ? failingSince : now;
        failing = true;
        if (!shared->Stop && now - failingSince < shared->AnswerBound) {
            shared->Wake.wait_for(lock, TMonitor::OpenRetry,
                                  [&shared] { return shared->Stop || shared->Wanted.has_value(); });
            if (!shared->Wanted && !shared->Stop) {
                shared->Wanted = value;
                again = true;
            }
        }
    }
}

TMonitor::TMonitor(std::unique_ptr<MonitorLink> link, QObject* parent, std::chrono::milliseconds answerBound)
    : QObject(parent),
      FId(link->Id()),
      FName(link->Name()),
      FDevice(link->Device()),
      FBus(link->I2cBus()),
      FShared(std::make_shared<TShared>()) {
    FShared->Link = std::move(link);
    FShared->AnswerBound = answerBound;
    QPointer<TMonitor> self(this);
    // Queued calls run on this object's thread, and not at all once the object has gone. Made
    // with the lock held and only before Stop, so that the object is still there to post to.
    const TReport report = [self, shared = FShared.get()](std::function<void(TMonitor&)> call) {
        if (shared->Stop) {
            return;
        }
        QMetaObject::invokeMethod(
            self.data(),
            [self, call = std::move(call)] {
                if (self) {
                    call(*self);
                }
            },
            Qt::QueuedConnection);
    };
    FShared->Thread = std::thread([shared = FShared, report] { Run(shared, report); });
}

TMonitor::~TMonitor() {
    Halt();
    if (FShared->Thread.joinable()) {
        FShared->Thread.join();
    }
}

void TMonitor::Set(int percent) {
    FAsked = std::clamp(percent, 0, 100);
    const std::lock_guard lock(FShared->Lock);
    FShared->Wanted = FAsked;
    FShared->Wake.notify_all();
}

void TMonitor::Recheck() {
    const std::lock_guard lock(FShared->Lock);
    FShared->Recheck = true;
    FShared->Wake.notify_all();
}

void TMonitor::Halt() {
    const std::lock_guard lock(FShared->Lock);
    FShared->Stop = true;
    FShared->Wanted.reset();
    FShared->Wake.notify_all();
}

void TMonitor::Leave() {
    Halt();
    // A call to a monitor that has gone may take its time to fail; the thread keeps what it uses.
    if (FShared->Thread.joinable()) {
        FShared->Thread.detach();
    }
}

void TMonitor::BeginPutBack() {
    const std::lock_guard lock(FShared->Lock);
    // Written to only once its start value was adopted; a monitor never written to is as it was.
    FPutBackValue = FShared->Adopted ? FStart : std::nullopt;
    FShared->Wanted = FPutBackValue;
    FShared->Stop = true;
    FShared->Wake.notify_all();
    FPuttingBack = true;
}

bool TMonitor::FinishPutBack(std::chrono::milliseconds bound) {
    if (!FPuttingBack) {
        return false;
    }
    FPuttingBack = false;
    std::unique_lock lock(FShared->Lock);
    const bool done = FShared->Wake.wait_for(lock, bound, [this] { return FShared->Idle && !FShared->Wanted; });
    const bool back = done && FPutBackValue && FShared->Taken == *FPutBackValue;
    lock.unlock();
    if (done) {
        FShared->Thread.join();
    } else {
        // A link that hangs must not hold the end of the run; the thread keeps what it uses.
        qCWarning(lcDisplay, "monitor %s did not take its brightness back in time", qUtf8Printable(FName));
        FShared->Thread.detach();
    }
    return back;
}

void TMonitor::Opening(std::optional<int> start) {
    if (!start) {
        qCInfo(lcDisplay, "monitor %s does not answer; it is left as it is", qUtf8Printable(FName));
        FGaveUp = true;
        Q_EMIT Silent();
        return;
    }
    if (!FStart) {
        FStart = start;
    }
    FShown = start;
    qCInfo(lcDisplay, "monitor %s (%s) answers, at %d%%", qUtf8Printable(FName), qUtf8Printable(FId), *start);
    // Whoever keeps the start values has this one (or puts another in its place) now.
    Q_EMIT Opened(*start);
    const std::lock_guard lock(FShared->Lock);
    FShared->Adopted = true;
    FShared->Wake.notify_all();
}

void TMonitor::Wrote(int value, bool taken) {
    if (!taken && !FFailing) {
        qCInfo(lcDisplay, "monitor %s did not take a brightness; the next one is tried", qUtf8Printable(FName));
        Q_EMIT Silent();
    }
    FFailing = !taken;
    if (taken) {
        FShown = value;
        Q_EMIT Took(value);
    }
}

void TMonitor::ReadBack(int value) {
    // Percent read back from a coarse range may be one off what was written.
    if (FShown && std::abs(*FShown - value) <= 1) {
        return;
    }
    FShown = value;
    qCInfo(lcDisplay, "monitor %s shows %d%%, set by another program", qUtf8Printable(FName), value);
    Q_EMIT ChangedOutside(value);
}
