#pragma once

#include "fakes/log_capture.h"

// Collects what the display backends log while it exists, so a test can see which panel was
// picked and why, and that a lasting fault is logged once rather than every minute.
class DisplayLogCapture : public LogCapture {
public:
    DisplayLogCapture() : LogCapture("daylume.display") {}
};
