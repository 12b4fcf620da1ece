#pragma once

// Whether the screen saver (or the screen locker standing in for it) is running.
class ScreenSaverProbe {
public:
    virtual ~ScreenSaverProbe() = default;

    // The latest known state; false when it cannot be told. Called four times a second: it must
    // not block, and must not allocate while nothing changes. Backends learn the state from
    // notifications or from answers to earlier questions, never by waiting here.
    virtual bool Running() = 0;
};

// No way to tell: the screen saver never counts as running.
class UnavailableScreenSaverProbe final : public ScreenSaverProbe {
public:
    bool Running() override { return false; }
};
