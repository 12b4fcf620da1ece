/*
 * Turns logind's PrepareForSleep signal into Sleeping (true, before the sleep) and Woke (false,
 * after it), and resumes the minute timer on waking.
 */
#include "platform/sleep_watcher.h"

#include "core/minute_timer.h"

#include <QDBusConnection>

TSleepWatcher::TSleepWatcher(const QDBusConnection& systemBus, TMinuteTimer& timer, QObject* parent)
    : QObject(parent), FTimer(timer) {
    // connect() is not const, so it needs a copy; the copy shares the same underlying connection.
    QDBusConnection bus(systemBus);
    const bool connected =
        bus.isConnected() &&
        bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                    QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                    SLOT(OnPrepareForSleep(bool)));
    if (!connected) {
        qCInfo(lcTimer,
               "no logind on the system bus; after a wake from sleep the next tick may come up to a minute late");
    }
}

void TSleepWatcher::OnPrepareForSleep(bool sleeping) {
    if (sleeping) {
        qCInfo(lcTimer, "the machine goes to sleep");
        Q_EMIT Sleeping();
    } else {
        // Resumed first, so that slots called directly by Woke find the timer already resumed.
        FTimer.Resume();
        Q_EMIT Woke();
    }
}
