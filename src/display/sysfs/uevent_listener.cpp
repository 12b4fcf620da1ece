/*
 * Receives the kernel's device events from a netlink socket and hands those of the chosen
 * subsystems to a handler. The constructor binds the socket and ties it to a notifier, which runs
 * Receive when data arrives; Receive drains the queue and passes each message through ParseUevent.
 * Delivery therefore needs a running Qt event loop in the thread that made the listener. If the
 * socket cannot be had, FFd stays -1 and the handler is not called.
 */
#include "display/sysfs/uevent_listener.h"

#include "display/display_log.h"

#include <QSocketNotifier>

#include <linux/netlink.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace {

// The kernel's own multicast group of the uevent socket (udev re-sends on another one).
constexpr unsigned KernelEventGroup = 1;
// A kernel event carries at most 2048 bytes of pairs, and its header.
constexpr std::size_t MessageBufferSize = 8192;

}  // namespace

// A message is a header and then KEY=value pairs, each ended by a zero byte: "change@/devices/x",
// "ACTION=change", "DEVPATH=/devices/x" and so on. The values are copied, so the event may outlive
// the caller's buffer.
std::optional<TUevent> ParseUevent(const char* data, std::size_t size) {
    const std::string_view message(data, size);
    const std::size_t headerEnd = message.find('\0');
    const std::string_view header = message.substr(0, headerEnd);
    // Without a zero byte headerEnd is npos, and headerEnd + 1 would wrap to 0 and read the header
    // as a pair.
    if (header.find('@') == std::string_view::npos || headerEnd == std::string_view::npos) {
        return std::nullopt;
    }
    TUevent event;
    std::size_t at = headerEnd + 1;
    while (at < message.size()) {
        std::size_t end = message.find('\0', at);
        // A last pair without its zero byte still counts; at then passes the end and the loop
        // stops.
        if (end == std::string_view::npos) {
            end = message.size();
        }
        const std::string_view pair = message.substr(at, end - at);
        const std::size_t equals = pair.find('=');
        if (equals != std::string_view::npos) {
            const std::string_view key = pair.substr(0, equals);
            const QByteArray value(pair.data() + equals + 1, static_cast<qsizetype>(pair.size() - equals - 1));
            if (key == "ACTION") {
                event.Action = value;
            } else if (key == "DEVPATH") {
                event.DevPath = value;
            } else if (key == "SUBSYSTEM") {
                event.Subsystem = value;
            }
        }
        at = end + 1;
    }
    if (event.Action.isEmpty() || event.DevPath.isEmpty() || event.Subsystem.isEmpty()) {
        return std::nullopt;
    }
    return event;
}

TUeventListener::TUeventListener(QByteArray subsystem, THandler handler)
    : TUeventListener(QList<QByteArray>{std::move(subsystem)}, std::move(handler)) {}

TUeventListener::TUeventListener(QList<QByteArray> subsystems, THandler handler)
    : FSubsystems(std::move(subsystems)), FHandler(std::move(handler)) {
    // Non-blocking, because Receive reads until EAGAIN; a blocking socket would hang the event
    // loop once the queue is empty.
    FFd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_KOBJECT_UEVENT);
    if (FFd < 0) {
        qCInfo(lcDisplay) << "Kernel device events unavailable:" << std::strerror(errno);
        return;
    }
    // nl_pid stays 0, so the kernel picks a unique port and several listeners can live in one
    // process.
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = KernelEventGroup;
    if (::bind(FFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0) {
        // Logged before the close, which may overwrite errno.
        qCInfo(lcDisplay) << "Kernel device events unavailable:" << std::strerror(errno);
        ::close(FFd);
        FFd = -1;
        return;
    }
    FNotifier = std::make_unique<QSocketNotifier>(FFd, QSocketNotifier::Read);
    QObject::connect(FNotifier.get(), &QSocketNotifier::activated, FNotifier.get(), [this] { Receive(); });
}

TUeventListener::~TUeventListener() {
    // The notifier goes before the descriptor is closed, so it never watches a closed or reused
    // number.
    FNotifier.reset();
    if (FFd >= 0) {
        ::close(FFd);
    }
}

// The handler runs inside this loop, so it must not destroy the listener: the next round still
// uses FFd.
void TUeventListener::Receive() {
    char buffer[MessageBufferSize];
    for (;;) {
        sockaddr_nl sender{};
        iovec part{buffer, sizeof buffer};
        // Built anew each round, since recvmsg overwrites the name length and the flags.
        msghdr header{};
        header.msg_name = &sender;
        header.msg_namelen = sizeof sender;
        header.msg_iov = &part;
        header.msg_iovlen = 1;
        const ssize_t size = ::recvmsg(FFd, &header, 0);
        if (size < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == ENOBUFS) {
                // The kernel dropped events it could not queue: whatever they said, ask afresh.
                qCDebug(lcDisplay) << "Kernel device events were lost";
                // Sent whatever the subsystems, since nobody knows whose events were dropped.
                // Reading then goes on with what is still queued.
                FHandler(TUevent{{}, {}, {}, true});
                continue;
            }
            return;  // EAGAIN: all read
        }
        // Only the kernel speaks with port 0; anything else on the group is not to be believed.
        if (sender.nl_pid != 0 || (header.msg_flags & MSG_TRUNC) != 0) {
            continue;
        }
        const std::optional<TUevent> event = ParseUevent(buffer, static_cast<std::size_t>(size));
        if (event && FSubsystems.contains(event->Subsystem)) {
            FHandler(*event);
        }
    }
}
