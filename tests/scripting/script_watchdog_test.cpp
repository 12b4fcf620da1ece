#include "scripting/script_watchdog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Records the interrupts the watchdog sends, and waits for them with a bound.
class RecordedInterrupts {
public:
    void Add(bool escalate) {
        const std::lock_guard<std::mutex> lock(FMutex);
        FSent.push_back(escalate);
        FChanged.notify_all();
    }
    bool WaitForCount(std::size_t count) {
        std::unique_lock<std::mutex> lock(FMutex);
        return FChanged.wait_for(lock, 10s, [&] { return FSent.size() >= count; });
    }
    std::vector<bool> Sent() {
        const std::lock_guard<std::mutex> lock(FMutex);
        return FSent;
    }

private:
    std::mutex FMutex;
    std::condition_variable FChanged;
    std::vector<bool> FSent;
};

// A call made while another waits for the user (paused) has a bound of its own; once it is over,
// the outer call is paused again as it was, and its bound runs on only when it goes on.
TEST(ScriptWatchdogTest, ACallInsideAPausedOneLeavesTheOuterPaused) {
    RecordedInterrupts interrupts;
    TScriptWatchdog watchdog([&interrupts](bool escalate) { interrupts.Add(escalate); },
                             TScriptWatchdog::TStopRequests::Ignored);

    const TScriptWatchdog::TCall none = watchdog.Arm(100ms, TScriptWatchdog::TMode::Call);
    watchdog.Pause();
    const TScriptWatchdog::TCall outer = watchdog.Arm(20ms, TScriptWatchdog::TMode::Call);
    ASSERT_TRUE(interrupts.WaitForCount(1));
    EXPECT_EQ(watchdog.Disarm(outer), TScriptWatchdog::TStop::Bound);

    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(interrupts.Sent().size(), 1u) << "the outer call is still paused";
    watchdog.Resume();
    ASSERT_TRUE(interrupts.WaitForCount(2));
    EXPECT_EQ(watchdog.Disarm(none), TScriptWatchdog::TStop::Bound);
    EXPECT_EQ(interrupts.Sent(), (std::vector<bool>{false, false})) << "only first interrupts so far";
}

// A call that goes on after its interrupt gets escalating ones every second; at the interpreter's
// end they stay plain.
TEST(ScriptWatchdogTest, RepeatedInterruptsEscalateOnlyForScriptCalls) {
    for (const auto mode : {TScriptWatchdog::TMode::Call, TScriptWatchdog::TMode::Finalize}) {
        RecordedInterrupts interrupts;
        TScriptWatchdog watchdog([&interrupts](bool escalate) { interrupts.Add(escalate); },
                                 TScriptWatchdog::TStopRequests::Ignored);
        const TScriptWatchdog::TCall none = watchdog.Arm(10ms, mode);
        ASSERT_TRUE(interrupts.WaitForCount(2));
        EXPECT_EQ(watchdog.Disarm(none), TScriptWatchdog::TStop::Bound);
        EXPECT_EQ(interrupts.Sent(), (std::vector<bool>{false, mode == TScriptWatchdog::TMode::Call}));
    }
}

}  // namespace
