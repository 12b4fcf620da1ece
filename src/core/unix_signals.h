#pragma once

#include <QObject>

#include <initializer_list>

class QSocketNotifier;

// Turns the given signals (SIGINT, SIGTERM, ...) into a Qt signal on the main thread, so that a
// request to stop takes the program's normal way out (brightness restored, settings written). The
// handler only writes the signal's number into a pipe: a second signal during shutdown is queued
// the same way and cannot interrupt it. One instance per process.
class TUnixSignals : public QObject {
    Q_OBJECT

public:
    explicit TUnixSignals(std::initializer_list<int> signals, QObject* parent = nullptr);
    ~TUnixSignals() override;

    // Runs inside the handler, for what cannot wait until the event loop hears of the signal: the
    // main thread may be busy elsewhere (a script call) and the event loop not running. It must be
    // async-signal-safe. nullptr: none.
    using TImmediateAction = void (*)() noexcept;
    void SetImmediateAction(TImmediateAction action);

Q_SIGNALS:
    void Received(int signalNumber);

private Q_SLOTS:
    void OnReadable();

private:
    QSocketNotifier* FNotifier = nullptr;
};
