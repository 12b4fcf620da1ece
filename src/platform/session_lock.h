#pragma once

#include <QString>

// One Daylume per user session even where there is no session bus to claim a name on: an
// exclusive lock on a file in the runtime folder, held for the life of the process. The system
// drops it when the process ends, however it ends, so a killed Daylume never blocks the next one.
class TSessionLock {
public:
    explicit TSessionLock(const QString& path);
    ~TSessionLock();
    TSessionLock(const TSessionLock&) = delete;
    TSessionLock& operator=(const TSessionLock&) = delete;

    // False when another process holds the lock. A lock file that cannot be opened (no runtime
    // folder) is logged and counts as held: the bus name still keeps a second Daylume out.
    bool Held() const { return FHeld; }

private:
    int FFd = -1;
    bool FHeld = false;
};
