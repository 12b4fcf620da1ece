#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include <semaphore.h>

// Keeps a script call from holding the interpreter's thread for good. The thread that runs the
// scripts cannot look at a clock while a script runs, so a thread of the watchdog's own does it:
// once an armed call has run past its bound, or the program has been asked to end, it runs the
// interrupt callback (on its own thread), and again every RepeatEvery for as long as the call
// still runs, since a script may catch the first one.
class TScriptWatchdog {
public:
    using Clock = std::chrono::steady_clock;

    // How an armed call ended.
    enum class TStop {
        None,     // it returned by itself
        Bound,    // it ran past its bound and was interrupted
        Request,  // the program was asked to end (RequestStop) and it was interrupted
    };

    enum class TMode {
        // A script call: a stop requested at any time since this watchdog was made interrupts it,
        // and the repeated interrupts escalate.
        Call,
        // The interpreter's end: only a stop requested from now on counts, and nothing escalates.
        Finalize,
    };

    // What one armed call is; Arm hands back the one it replaces, Disarm puts that back.
    struct TCall {
        bool Armed = false;
        bool Paused = false;
        bool Escalates = false;
        Clock::time_point Deadline;
        Clock::duration Remaining{};  // of the bound, while paused
        unsigned StopRequestsAtArm = 0;
        TStop Stop = TStop::None;
        Clock::time_point LastInterrupt;
    };

    static constexpr std::chrono::seconds RepeatEvery{1};

    // Whether RequestStop reaches this watchdog. One at a time may answer: the interpreter's.
    enum class TStopRequests { Answered, Ignored };

    // interrupt(escalate): escalate is false for the first interrupt of a call and true for the
    // later ones of a call armed in TMode::Call. It runs on the watchdog's thread while the call is
    // still armed: no Disarm can pass it.
    TScriptWatchdog(std::function<void(bool escalate)> interrupt, TStopRequests stopRequests);
    ~TScriptWatchdog();
    TScriptWatchdog(const TScriptWatchdog&) = delete;
    TScriptWatchdog& operator=(const TScriptWatchdog&) = delete;

    // Bounds the call that starts now. A call armed inside another (made while that one waits for
    // the user's answer, say the midnight query under an open input box) has a bound of its own;
    // the outer one is back, as it was, on Disarm.
    TCall Arm(std::chrono::milliseconds bound, TMode mode);
    TStop Disarm(const TCall& outer);

    // The call waits for the user: that time does not count towards its bound.
    void Pause();
    void Resume();

    // Whether RequestStop has been called since this watchdog was made (never, for one that
    // ignores stop requests).
    bool StopRequested() const;

    // The program is to end: the call running now is interrupted at once. Async-signal-safe (a
    // signal handler calls it).
    static void RequestStop() noexcept;

private:
    void Watch();
    unsigned StopRequests() const;
    // Wakes the watchdog's thread to look at the call again.
    void Wake();

    std::function<void(bool)> FInterrupt;
    bool FAnswersStops;
    sem_t FOwnWake;
    sem_t* FWake;  // FOwnWake, or for the one that answers stop requests the one RequestStop posts
    mutable std::mutex FMutex;
    TCall FCall;
    bool FQuit = false;
    unsigned FStopRequestsAtStart = 0;
    std::thread FThread;
};
