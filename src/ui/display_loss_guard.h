#pragma once

class TDaylume;

// Looks after the panel and the settings when the toolkit ends the process because the display
// went away (logout, a crashed X server or compositor), which no close of the window precedes. On
// X11 the toolkit calls exit(), so an exit handler still runs; Qt's Wayland platform calls _exit(),
// and the warning it gives just before is the last moment left. Either way the program's way out
// runs with TEnding::DisplayLost. One guard at a time, while the event loop runs.
class TDisplayLossGuard {
public:
    explicit TDisplayLossGuard(TDaylume& program);
    // The program ends the normal way from here on: a later exit leaves it alone.
    ~TDisplayLossGuard();

    TDisplayLossGuard(const TDisplayLossGuard&) = delete;
    TDisplayLossGuard& operator=(const TDisplayLossGuard&) = delete;
};
