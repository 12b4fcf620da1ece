#pragma once

#include "display/ddc/ddc_api.h"

#include <QString>

#include <chrono>
#include <memory>

// DDC/CI through libddcutil 1.4, loaded at run time when the first monitor is opened, so that a
// machine without external monitors never loads it and one without the library runs as well. The
// library finds the monitors by probing every i2c bus, on the first open; that detection and the
// loading run under one lock of the process. A monitor plugged in later is not found until the
// library looks again, and 1.4 does that only in a call that drops every monitor it has found: so
// an open that finds no monitor on a bus open to the user makes it look again, at most every
// lookAgainAfter, while no call on another monitor is on its way (calls hold a shared lock, the new
// detection holds it alone); the handles from before it are given up and opened afresh.
//
// A handle holds nothing open between its calls: each call opens the monitor, talks to it and
// closes it again on the calling thread. The library's lock on an open monitor belongs to the
// thread that took it and cannot be given up from another one, and a monitor's link is dropped on
// another thread than the one that used it (see TMonitor).
//
// The library's own messages are switched off on every thread that calls it, and its reports of
// DDC errors for the whole process; what goes wrong is told through the why of each call. What it
// prints while it is being loaded comes before it can be told anything.
class TDdcutilApi final : public DdcApi {
public:
    static constexpr std::chrono::milliseconds LookAgainAfter{10000};

    // library: the file dlopen is asked for; devDir: where the i2c devices are. Others only in
    // tests.
    explicit TDdcutilApi(QString library = QStringLiteral("libddcutil.so.4"), QString devDir = QStringLiteral("/dev"),
                         std::chrono::milliseconds lookAgainAfter = LookAgainAfter);
    ~TDdcutilApi() override;
    TDdcutilApi(const TDdcutilApi&) = delete;
    TDdcutilApi& operator=(const TDdcutilApi&) = delete;

    // Loads the library the first time; when it cannot be loaded, says so once in the log and
    // gives nothing, with that reason, every time.
    std::unique_ptr<DdcHandle> Open(int bus, QString* why) override;

    struct TFunctions;

private:
    std::shared_ptr<const TFunctions> Load(QString* why);

    QString FLibrary;
    QString FDevDir;
    std::chrono::milliseconds FLookAgainAfter;
    bool FTried = false;  // loading was tried; what came of it is FFunctions or FMissing
    std::shared_ptr<const TFunctions> FFunctions;
    QString FMissing;
};

// The process's one instance, made when first asked for. The library itself is loaded only when it
// opens a monitor.
std::shared_ptr<DdcApi> SharedDdcutilApi();
