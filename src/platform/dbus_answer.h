#pragma once

#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QObject>

#include <functional>
#include <utility>

// Calls then with the finished call, unless generation has moved on since the call was sent: the
// answer then belongs to an attempt (a start, an owner of the service, a look-up) that has ended
// meanwhile, and is dropped. The watcher is a child of owner, so no answer reaches an owner that is
// gone. Returns the watcher, for what should go with it.
inline QDBusPendingCallWatcher* AwaitAnswer(QObject* owner, const QDBusPendingCall& call, const unsigned& generation,
                                            std::function<void(QDBusPendingCallWatcher&)> then) {
    auto* watcher = new QDBusPendingCallWatcher(call, owner);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, owner,
                     [&generation, sent = generation, then = std::move(then)](QDBusPendingCallWatcher* answer) {
                         answer->deleteLater();
                         if (sent == generation) {
                             then(*answer);
                         }
                     });
    return watcher;
}
