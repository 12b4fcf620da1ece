#pragma once

#include <QString>
#include <QStringList>

#include <memory>

// The desktop's tray as a program sees it on the session bus: org.kde.StatusNotifierWatcher at
// /StatusNotifierWatcher, with a host registered, on a bus of the test's own. It only keeps the
// items that register; the test reaches them itself, as a tray would.
//
// It serves from a thread of its own, so that it answers the program under test while the test's
// thread waits on the process (a toolkit asks the watcher synchronously at start).
class FakeStatusNotifierWatcher {
public:
    // Takes the watcher's name on the bus at busAddress.
    explicit FakeStatusNotifierWatcher(const QString& busAddress);
    ~FakeStatusNotifierWatcher();

    FakeStatusNotifierWatcher(const FakeStatusNotifierWatcher&) = delete;
    FakeStatusNotifierWatcher& operator=(const FakeStatusNotifierWatcher&) = delete;

    // True once it owns the name; Why() tells what went wrong otherwise.
    bool Serving() const;
    QString Why() const;

    // The items registered so far, as the watcher's property lists them: a bus name (the item
    // lives at /StatusNotifierItem there), or a sender's unique name followed by the path it gave.
    QStringList RegisteredItems() const;

private:
    class TThread;
    std::unique_ptr<TThread> FThread;
};
