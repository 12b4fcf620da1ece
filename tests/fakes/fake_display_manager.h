#pragma once

#include <QString>

#include <memory>

// GNOME's display manager as the shell sees it on the system bus: org.gnome.DisplayManager with a
// Manager object that tells its Version and takes the session's registration. The shell builds
// its lock screen only where a display manager answers there, as one does on every machine that
// logs in to GNOME through its own login screen.
//
// It serves from a thread of its own: the shell asks for the version synchronously while it
// starts, when the test's thread is waiting for it.
class FakeDisplayManager {
public:
    // Takes the display manager's name on the bus at busAddress.
    explicit FakeDisplayManager(const QString& busAddress);
    ~FakeDisplayManager();

    FakeDisplayManager(const FakeDisplayManager&) = delete;
    FakeDisplayManager& operator=(const FakeDisplayManager&) = delete;

    // True once it owns the name; Why() tells what went wrong otherwise.
    bool Serving() const;
    QString Why() const;

private:
    class TThread;
    std::unique_ptr<TThread> FThread;
};
