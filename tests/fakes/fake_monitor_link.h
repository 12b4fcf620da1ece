#pragma once

#include "display/monitor_link.h"

#include <QString>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// A stand-in monitor behind its link, safe to look at from the test's thread while the monitor's
// own thread calls it: as slow as asked, silent for the first reads if asked (a monitor waking
// up), refusing writes on demand, and holding its writes for as long as the test holds it (a link
// that hangs). The test keeps the state; the link the monitor owns shares it.
class FakeMonitorLink final : public MonitorLink {
public:
    struct TState {
        std::mutex Lock;
        int Value = 50;                          // what the monitor shows
        int SilentReads = 0;                     // reads that get no answer before it answers
        bool Refuses = false;                    // writes are not taken
        int RefusedWrites = 0;                   // writes not taken before it takes them again
        std::chrono::milliseconds WriteTime{0};  // how long a write takes
        std::vector<int> Writes;                 // every value written, taken or not
        std::atomic<int> Reads{0};
        bool Held = false;  // writes wait (once recorded in Writes) until it is released
        std::condition_variable Released;

        void Hold() {
            const std::lock_guard lock(Lock);
            Held = true;
        }
        void Release() {
            const std::lock_guard lock(Lock);
            Held = false;
            Released.notify_all();
        }

        // Another program sets the monitor.
        void SetByOther(int value) {
            const std::lock_guard lock(Lock);
            Value = value;
        }

        int Shown() {
            const std::lock_guard lock(Lock);
            return Value;
        }
        std::vector<int> Written() {
            const std::lock_guard lock(Lock);
            return Writes;
        }
    };

    FakeMonitorLink(std::shared_ptr<TState> state, QString id, int bus = -1, QString device = {})
        : FState(std::move(state)), FId(std::move(id)), FBus(bus), FDevice(std::move(device)) {}

    QString Id() const override { return FId; }
    QString Name() const override { return QStringLiteral("Monitor ") + FId; }
    int I2cBus() const override { return FBus; }
    QString Device() const override { return FDevice; }
    std::optional<int> Read() override {
        ++FState->Reads;
        const std::lock_guard lock(FState->Lock);
        if (FState->SilentReads > 0) {
            --FState->SilentReads;
            return std::nullopt;
        }
        return FState->Value;
    }
    bool Write(int percent) override {
        std::chrono::milliseconds takes{0};
        {
            std::unique_lock lock(FState->Lock);
            FState->Writes.push_back(percent);
            takes = FState->WriteTime;
            FState->Released.wait(lock, [this] { return !FState->Held; });
        }
        std::this_thread::sleep_for(takes);
        const std::lock_guard lock(FState->Lock);
        if (FState->Refuses || FState->RefusedWrites > 0) {
            FState->RefusedWrites = std::max(0, FState->RefusedWrites - 1);
            return false;
        }
        FState->Value = percent;
        return true;
    }

private:
    std::shared_ptr<TState> FState;
    QString FId;
    int FBus;
    QString FDevice;
};
