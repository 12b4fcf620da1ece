/*
 * Runs a thread that sleeps on a semaphore and interrupts a script call once its deadline passes
 * or a stop is requested. Arm, Disarm, Pause and Resume change the current call under the mutex,
 * and Watch reads it under the same mutex to decide whether to interrupt and how long to sleep.
 * Stop requests travel through a process-wide counter instead, which each watchdog compares with
 * an earlier snapshot. Calls nest: the caller keeps what Arm returns and must hand it to the
 * matching Disarm.
 */
#include "scripting/script_watchdog.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <optional>

#include <semaphore.h>

namespace {

// What a signal handler touches: lock-free atomics and a semaphore that is never destroyed, so a
// signal arriving while a watchdog goes away finds nothing freed.
std::atomic<unsigned> gStopRequests{0};
std::atomic<bool> gStopWakeReady{false};
sem_t gStopWake;
std::once_flag gStopWakeMade;

// Waits until the watchdog is woken, or until when when given.
void WaitForWake(sem_t* wake, std::optional<TScriptWatchdog::Clock::time_point> when) {
    if (!when) {
        while (::sem_wait(wake) != 0 && errno == EINTR) {
        }
        return;
    }
    // The semaphore waits against CLOCK_MONOTONIC itself; only the distance is carried over.
    const auto left = std::max(TScriptWatchdog::Clock::duration::zero(), *when - TScriptWatchdog::Clock::now());
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    timespec deadline{};
    ::clock_gettime(CLOCK_MONOTONIC, &deadline);
    constexpr long long NanosecondsPerSecond = 1000000000;
    // The sum can pass one second, so it is carried: 0.8 s on the clock plus 1.5 s left gives
    // 1300000000 here, hence two seconds more and 300000000 nanoseconds.
    const long long total = deadline.tv_nsec + nanoseconds % NanosecondsPerSecond;
    deadline.tv_sec += static_cast<time_t>(nanoseconds / NanosecondsPerSecond + total / NanosecondsPerSecond);
    deadline.tv_nsec = static_cast<long>(total % NanosecondsPerSecond);
    while (::sem_clockwait(wake, CLOCK_MONOTONIC, &deadline) != 0 && errno == EINTR) {
    }
}

}  // namespace

TScriptWatchdog::TScriptWatchdog(std::function<void(bool)> interrupt, TStopRequests stopRequests)
    : FInterrupt(std::move(interrupt)), FAnswersStops(stopRequests == TStopRequests::Answered), FWake(&FOwnWake) {
    ::sem_init(&FOwnWake, 0, 0);
    if (FAnswersStops) {
        std::call_once(gStopWakeMade, [] {
            ::sem_init(&gStopWake, 0, 0);
            // Set only after the semaphore exists, so RequestStop never posts to an uninitialised
            // one.
            gStopWakeReady.store(true);
        });
        FWake = &gStopWake;
    }
    // Taken before the thread starts, since the counter outlives watchdogs and may already be
    // above zero.
    FStopRequestsAtStart = StopRequests();
    FThread = std::thread([this] { Watch(); });
}

TScriptWatchdog::~TScriptWatchdog() {
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        FQuit = true;
    }
    Wake();
    FThread.join();
    ::sem_destroy(&FOwnWake);
}

TScriptWatchdog::TCall TScriptWatchdog::Arm(std::chrono::milliseconds bound, TMode mode) {
    TCall outer;
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        outer = FCall;
        FCall = TCall{};
        FCall.Armed = true;
        FCall.Escalates = mode == TMode::Call;
        FCall.Deadline = Clock::now() + bound;
        // With the older snapshot, a stop requested between two calls interrupts the next one as
        // soon as it is armed.
        FCall.StopRequestsAtArm = mode == TMode::Call ? FStopRequestsAtStart : StopRequests();
    }
    Wake();
    return outer;
}

TScriptWatchdog::TStop TScriptWatchdog::Disarm(const TCall& outer) {
    TStop stop = TStop::None;
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        stop = FCall.Stop;
        FCall = outer;
    }
    Wake();
    return stop;
}

void TScriptWatchdog::Pause() {
    const std::lock_guard<std::mutex> lock(FMutex);
    if (FCall.Armed && !FCall.Paused) {
        // Negative when the deadline has already passed; Resume then sets a deadline in the past
        // and the interrupt follows at once.
        FCall.Remaining = FCall.Deadline - Clock::now();
        FCall.Paused = true;
    }
}

void TScriptWatchdog::Resume() {
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        if (!FCall.Armed || !FCall.Paused) {
            return;
        }
        FCall.Deadline = Clock::now() + FCall.Remaining;
        FCall.Paused = false;
    }
    Wake();
}

unsigned TScriptWatchdog::StopRequests() const {
    return FAnswersStops ? gStopRequests.load() : 0;
}

bool TScriptWatchdog::StopRequested() const {
    return StopRequests() != FStopRequestsAtStart;
}

void TScriptWatchdog::RequestStop() noexcept {
    // Counted before the post, so the woken thread finds the new number.
    gStopRequests.fetch_add(1);
    if (gStopWakeReady.load()) {
        ::sem_post(&gStopWake);
    }
}

void TScriptWatchdog::Wake() {
    ::sem_post(FWake);
}

void TScriptWatchdog::Watch() {
    std::unique_lock<std::mutex> lock(FMutex);
    while (!FQuit) {
        std::optional<Clock::time_point> next;
        if (FCall.Armed && !FCall.Paused) {
            const Clock::time_point now = Clock::now();
            if (FCall.Stop == TStop::None) {
                const bool stopRequested = StopRequests() != FCall.StopRequestsAtArm;
                if (stopRequested || now >= FCall.Deadline) {
                    FCall.Stop = stopRequested ? TStop::Request : TStop::Bound;
                    FCall.LastInterrupt = now;
                    // Runs with FMutex held, so the callback must not call Arm, Disarm, Pause or
                    // Resume, which would deadlock.
                    FInterrupt(false);
                }
            } else if (now >= FCall.LastInterrupt + RepeatEvery) {
                // The script caught the interrupt and goes on.
                FCall.LastInterrupt = now;
                FInterrupt(FCall.Escalates);
            }
            next = FCall.Stop == TStop::None ? FCall.Deadline : FCall.LastInterrupt + RepeatEvery;
        }
        // A post that arrives between this unlock and the wait is not lost, because the semaphore
        // keeps its count.
        lock.unlock();
        WaitForWake(FWake, next);
        lock.lock();
    }
}
