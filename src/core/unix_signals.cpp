#include "unix_signals.h"

#include <QLoggingCategory>
#include <QSocketNotifier>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <csignal>

Q_LOGGING_CATEGORY(lcSignals, "daylume.signals")

namespace {

int SignalPipe[2] = {-1, -1};
std::atomic<TUnixSignals::TImmediateAction> ImmediateAction{nullptr};
static_assert(std::atomic<TUnixSignals::TImmediateAction>::is_always_lock_free);

extern "C" void HandleSignal(int signalNumber) {
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signalNumber);
    // Nothing but async-signal-safe calls here; a full pipe drops the extra signal, which is fine.
    [[maybe_unused]] const ssize_t written = ::write(SignalPipe[1], &number, 1);
    if (const TUnixSignals::TImmediateAction action = ImmediateAction.load()) {
        action();
    }
    errno = saved;
}

}  // namespace

TUnixSignals::TUnixSignals(std::initializer_list<int> signals, QObject* parent) : QObject(parent) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, SignalPipe) != 0) {
        qCWarning(lcSignals, "cannot create the signal pipe; signals keep their default action");
        return;
    }
    FNotifier = new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &TUnixSignals::OnReadable);
    for (const int signalNumber : signals) {
        struct sigaction action = {};
        action.sa_handler = HandleSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(signalNumber, &action, nullptr);
    }
}

TUnixSignals::~TUnixSignals() {
    // Leave the handlers in place: a signal arriving during the rest of shutdown is written into
    // the pipe and ignored rather than killing the process half-way.
    delete FNotifier;
    FNotifier = nullptr;
}

void TUnixSignals::SetImmediateAction(TImmediateAction action) {
    ImmediateAction.store(action);
}

void TUnixSignals::OnReadable() {
    unsigned char number = 0;
    while (::read(SignalPipe[0], &number, 1) == 1) {
        qCInfo(lcSignals, "received signal %d", number);
        Q_EMIT Received(number);
    }
}
