#include "display/monitor.h"

#include "display/display_log.h"

#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

// What the monitor's thread shares with the monitor. The thread holds it too, so that a thread
// left behind by a link that hangs at the end touches nothing that has gone.
struct TMonitor::TShared {
    std::unique_ptr<MonitorLink> Link;
    std::mutex Lock;
    std::condition_variable Wake;
    std::optional<int> Wanted;  // the latest value asked for and not yet handed to the link
    std::optional<int> Taken;   // what the monitor last took
    std::optional<int> Found;   // its brightness when it first answered
    bool Opened = false;
    bool Stop = false;  // end after what is wanted now
    bool Idle = false;  // nothing wanted, nothing being written
    std::thread Thread;
};

TMonitor::TMonitor(std::unique_ptr<MonitorLink> link, QObject* parent)
    : QObject(parent),
      FId(link->Id()),
      FName(link->Name()),
      FBus(link->I2cBus()),
      FShared(std::make_shared<TShared>()) {
    FShared->Link = std::move(link);
    QPointer<TMonitor> self(this);
    // The thread reports through queued calls: they run on this object's thread, and not at all
    // once the object has gone.
    const auto report = [self](auto call) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, call] {
                if (self) {
                    call(*self);
                }
            },
            Qt::QueuedConnection);
    };
    FShared->Thread = std::thread([shared = FShared, report] {
        std::optional<int> start;
        for (auto waited = std::chrono::milliseconds(0); waited < OpenBound; waited += OpenRetry) {
            start = shared->Link->Read();
            std::unique_lock lock(shared->Lock);
            if (start || shared->Stop) {
                break;
            }
            shared->Wake.wait_for(lock, OpenRetry, [&shared] { return shared->Stop; });
        }
        {
            const std::lock_guard lock(shared->Lock);
            shared->Opened = start.has_value();
            shared->Taken = shared->Found = start;
        }
        report([start](TMonitor& monitor) { monitor.Opening(start); });
        if (!start) {
            const std::lock_guard lock(shared->Lock);
            shared->Idle = true;
            shared->Wake.notify_all();
            return;
        }
        // Since when the monitor has taken nothing; a monitor waking up stays silent for a while.
        bool failing = false;
        std::chrono::steady_clock::time_point failingSince;
        for (;;) {
            std::unique_lock lock(shared->Lock);
            shared->Idle = !shared->Wanted;
            shared->Wake.notify_all();
            shared->Wake.wait(lock, [&shared] { return shared->Stop || shared->Wanted; });
            if (!shared->Wanted) {
                return;  // stopped with nothing left to write
            }
            const int value = *std::exchange(shared->Wanted, std::nullopt);
            if (value == shared->Taken) {
                continue;
            }
            shared->Idle = false;
            lock.unlock();
            const bool taken = shared->Link->Write(value);
            report([value, taken](TMonitor& monitor) { monitor.Wrote(value, taken); });
            lock.lock();
            if (taken) {
                shared->Taken = value;
                failing = false;
                continue;
            }
            // Tried again for as long as a monitor is given to answer at all, unless a newer value
            // or the end comes first.
            const auto now = std::chrono::steady_clock::now();
            failingSince = failing ? failingSince : now;
            failing = true;
            if (!shared->Stop && now - failingSince < OpenBound) {
                shared->Wake.wait_for(lock, OpenRetry, [&shared] { return shared->Stop || shared->Wanted; });
                if (!shared->Wanted && !shared->Stop) {
                    shared->Wanted = value;
                }
            }
        }
    });
}

TMonitor::~TMonitor() {
    {
        const std::lock_guard lock(FShared->Lock);
        FShared->Stop = true;
        FShared->Wanted.reset();
        FShared->Wake.notify_all();
    }
    if (FShared->Thread.joinable()) {
        FShared->Thread.join();
    }
}

void TMonitor::Set(int percent) {
    const std::lock_guard lock(FShared->Lock);
    FShared->Wanted = std::clamp(percent, 0, 100);
    FShared->Idle = false;
    FShared->Wake.notify_all();
}

void TMonitor::BeginPutBack() {
    const std::lock_guard lock(FShared->Lock);
    // Opened on its thread, the monitor may not have told this one yet.
    FPutBackValue = FStart ? FStart : FShared->Found;
    if (FPutBackValue && FShared->Opened) {
        FShared->Wanted = *FPutBackValue;
        FShared->Idle = false;
    }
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
        Q_EMIT Silent();
        return;
    }
    if (!FStart) {
        FStart = start;
    }
    FShown = start;
    qCInfo(lcDisplay, "monitor %s (%s) answers, at %d%%", qUtf8Printable(FName), qUtf8Printable(FId), *start);
    Q_EMIT Opened(*start);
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
