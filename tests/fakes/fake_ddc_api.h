#pragma once

#include "display/ddc/ddc_api.h"

#include <QString>

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A stand-in for the monitors behind libddcutil, safe to look at from the test's thread while a
// monitor's thread calls it: every call as slow as asked, opens that fail for a while (a monitor
// waking up), reads that get no answer, writes that are not taken, and a monitor that vanishes
// (every handle opened before fails until the monitor is opened again). The test keeps the state;
// the api and its handles share it.
class FakeDdcApi final : public DdcApi {
public:
    struct TState {
        std::mutex Lock;
        int Current = 50;  // raw, as the monitor shows it
        int Max = 100;
        std::chrono::milliseconds CallTime{0};  // how long every call takes
        int FailingOpens = 0;                   // opens that fail before one succeeds
        QString OpenFault = QStringLiteral("no answer (DDCRC_RETRIES)");
        int FailingReads = 0;          // reads that get no answer before the monitor answers
        bool Refuses = false;          // writes are not taken
        int Generation = 0;            // Vanish() counts it up: handles of an older one are dead
        std::vector<int> OpenedBuses;  // every bus an open was asked for, failed or not
        int Opens = 0;                 // opens that succeeded
        int Closes = 0;                // handles destroyed
        int Reads = 0;                 // reads asked for, answered or not
        std::vector<int> Writes;       // every raw value the monitor took

        void Vanish() {
            const std::lock_guard lock(Lock);
            ++Generation;
        }
        int Shown() {
            const std::lock_guard lock(Lock);
            return Current;
        }
    };

    static void Say(QString* why, const QString& text) {
        if (why != nullptr) {
            *why = text;
        }
    }

    explicit FakeDdcApi(std::shared_ptr<TState> state) : FState(std::move(state)) {}

    std::unique_ptr<DdcHandle> Open(int bus, QString* why) override {
        std::this_thread::sleep_for(CallTime());
        const std::lock_guard lock(FState->Lock);
        FState->OpenedBuses.push_back(bus);
        if (FState->FailingOpens > 0) {
            --FState->FailingOpens;
            Say(why, FState->OpenFault);
            return nullptr;
        }
        ++FState->Opens;
        return std::make_unique<THandle>(FState);
    }

private:
    class THandle final : public DdcHandle {
    public:
        explicit THandle(std::shared_ptr<TState> state) : FState(std::move(state)), FGeneration(FState->Generation) {}
        ~THandle() override {
            const std::lock_guard lock(FState->Lock);
            ++FState->Closes;
        }

        std::optional<TVcpValue> Read(std::uint8_t feature, QString* why) override {
            std::this_thread::sleep_for(CallTime());
            const std::lock_guard lock(FState->Lock);
            ++FState->Reads;
            const bool silent = FState->FailingReads > 0;
            FState->FailingReads -= silent ? 1 : 0;
            if (feature != VcpBrightness || FState->Generation != FGeneration || silent) {
                Say(why, QStringLiteral("no answer (DDCRC_READ_ALL_ZERO)"));
                return std::nullopt;
            }
            return TVcpValue{.Current = FState->Current, .Max = FState->Max};
        }
        bool Write(std::uint8_t feature, int value, QString* why) override {
            std::this_thread::sleep_for(CallTime());
            const std::lock_guard lock(FState->Lock);
            if (feature != VcpBrightness || FState->Generation != FGeneration || FState->Refuses) {
                Say(why, QStringLiteral("no answer (DDCRC_RETRIES)"));
                return false;
            }
            FState->Current = value;
            FState->Writes.push_back(value);
            return true;
        }

    private:
        std::chrono::milliseconds CallTime() {
            const std::lock_guard lock(FState->Lock);
            return FState->CallTime;
        }

        std::shared_ptr<TState> FState;
        int FGeneration;
    };

    std::chrono::milliseconds CallTime() {
        const std::lock_guard lock(FState->Lock);
        return FState->CallTime;
    }

    std::shared_ptr<TState> FState;
};
