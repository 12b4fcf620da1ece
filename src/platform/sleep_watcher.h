#pragma once

#include <QObject>

class QDBusConnection;
class TMinuteTimer;

// Tells Sleeping when logind reports that the machine goes to sleep, and calls TMinuteTimer::Resume
// and then tells Woke when it has woken. Without logind on the given bus, nothing happens and the
// reason is logged once.
class TSleepWatcher : public QObject {
    Q_OBJECT

public:
    TSleepWatcher(const QDBusConnection& systemBus, TMinuteTimer& timer, QObject* parent = nullptr);

Q_SIGNALS:
    void Sleeping();
    void Woke();

private Q_SLOTS:
    void OnPrepareForSleep(bool sleeping);

private:
    TMinuteTimer& FTimer;
};
