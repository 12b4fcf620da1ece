#pragma once

#include "display/lcd_device.h"

#include <memory>

class QSocketNotifier;

// A panel for machines without a backlight, for demonstrations and end-to-end tests. Levels 0, 10,
// ..., 100. Its AC and DC values live in a small text file of the lines "ac=<percent>" and
// "dc=<percent>", read when the panel is created (50 and 50 when the file is missing or a line does
// not read) and rewritten whole on every change, so another process can watch the panel; a change
// that another process writes to the file stands for a change made outside the program.
class TSimulatedLcdDevice final : public LcdDevice {
public:
    explicit TSimulatedLcdDevice(QString stateFile);
    ~TSimulatedLcdDevice() override;

    QString Name() const override { return QStringLiteral("simulated"); }
    int QuerySupportedBrightness(TBRIGHTNESSLIST& levels) override;
    bool QueryDisplayBrightness(TBRIGHTNESS& brightness) override;
    // Stores the values the policy names; false when the state file cannot be written (the values
    // are still held in memory).
    bool SetDisplayBrightness(const TBRIGHTNESS& brightness) override;
    // Reads the state file again; a value that differs from ours was written by someone else.
    bool PollOutsideChange(TBRIGHTNESS& shown) override;

    const QString& StateFile() const { return FStateFile; }

    // Watches the state file's folder (inotify) from now on, so that a write to the file is
    // noticed when it is made (creating the folder if needed); false when it cannot be watched.
    bool ListenForChanges();
    bool NotifiesChanges() const override { return FNotifier != nullptr; }

private:
    bool Save() const;
    void ReadWatchEvents();

    QString FStateFile;
    std::uint8_t FAC = 50;
    std::uint8_t FDC = 50;
    int FWatchFd = -1;
    std::unique_ptr<QSocketNotifier> FNotifier;
};
