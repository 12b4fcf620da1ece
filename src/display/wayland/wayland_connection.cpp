#include "display/wayland/wayland_connection.h"

#include "display/display_log.h"

#include <QDir>
#include <QProcessEnvironment>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <ext-idle-notify-v1-client-protocol.h>
#include <idle-client-protocol.h>
#include <wayland-client.h>
#include <wlr-gamma-control-unstable-v1-client-protocol.h>

TWaylandConnection* TWaylandConnection::Shared(TWaylandConnection*& connection,
                                               const QProcessEnvironment& environment) {
    if (connection != nullptr) {
        return connection->Connected() ? connection : nullptr;
    }
    const QString display = environment.value(QStringLiteral("WAYLAND_DISPLAY"));
    if (display.isEmpty()) {
        // Not a Wayland session. An empty name would make libwayland try "wayland-0" on its own.
        connection = new TWaylandConnection(QString());
        return nullptr;
    }
    // libwayland would look for a bare socket name in this process's runtime folder; the session
    // given here has its own.
    QString path = display;
    if (!QDir::isAbsolutePath(display)) {
        const QString runtime = environment.value(QStringLiteral("XDG_RUNTIME_DIR"));
        if (runtime.isEmpty()) {
            qCInfo(lcDisplay) << "Wayland: XDG_RUNTIME_DIR is not set; cannot find the compositor's socket";
            connection = new TWaylandConnection(QString());
            return nullptr;
        }
        path = QDir(runtime).filePath(display);
    }
    connection = new TWaylandConnection(path);
    return connection->Connected() ? connection : nullptr;
}

TWaylandConnection::TWaylandConnection(const QString& display, QObject* parent) : QObject(parent) {
    if (display.isEmpty()) {
        return;
    }
    if (qEnvironmentVariableIsSet("WAYLAND_SOCKET")) {
        // libwayland would take the socket handed to this process for the toolkit's connection.
        qCInfo(lcDisplay) << "Wayland: WAYLAND_SOCKET is set for the toolkit; no connection of our own";
        return;
    }
    FDisplay = wl_display_connect(display.toLocal8Bit().constData());
    if (FDisplay == nullptr) {
        qCInfo(lcDisplay).noquote() << QStringLiteral(
                                           "Wayland: cannot connect to %1 (%2); no screen-saver state or "
                                           "gamma ramp from the compositor")
                                           .arg(display, QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    static const wl_registry_listener listener = {&TWaylandConnection::OnGlobal, &TWaylandConnection::OnGlobalRemove};
    FRegistry = wl_display_get_registry(FDisplay);
    wl_registry_add_listener(FRegistry, &listener, this);
    // The globals are needed to pick the backends, so this one question is answered at once.
    if (!Roundtrip()) {
        qCInfo(lcDisplay) << "Wayland: the compositor did not answer; no screen-saver state or gamma ramp from it";
        return;
    }
    qCInfo(lcDisplay).nospace() << "Wayland: connected; seat " << (FSeat ? "yes" : "no") << ", " << FOutputs.size()
                                << " output(s), idle notification "
                                << (FIdleNotifier ? "ext" : (FKdeIdle ? "kde" : "none")) << ", gamma control "
                                << (FGammaManager ? "yes" : "no");

    // Nobody else reads this socket: the compositor's news arrive through the event loop.
    FReadNotifier = new QSocketNotifier(wl_display_get_fd(FDisplay), QSocketNotifier::Read, this);
    connect(FReadNotifier, &QSocketNotifier::activated, this, &TWaylandConnection::ReadEvents);
    FWriteNotifier = new QSocketNotifier(wl_display_get_fd(FDisplay), QSocketNotifier::Write, this);
    FWriteNotifier->setEnabled(false);
    connect(FWriteNotifier, &QSocketNotifier::activated, this, &TWaylandConnection::Flush);
}

TWaylandConnection::~TWaylandConnection() {
    delete FReadNotifier;
    delete FWriteNotifier;
    if (FDisplay == nullptr) {
        return;
    }
    // Proxies are ours alone to free, whether or not the compositor is still there.
    if (FGammaManager) {
        zwlr_gamma_control_manager_v1_destroy(FGammaManager);
    }
    if (FIdleNotifier) {
        ext_idle_notifier_v1_destroy(FIdleNotifier);
    }
    if (FKdeIdle) {
        org_kde_kwin_idle_destroy(FKdeIdle);
    }
    for (const TOutput& output : FOutputs) {
        wl_output_destroy(output.Output);
    }
    if (FSeat) {
        wl_seat_destroy(FSeat);
    }
    if (FRegistry) {
        wl_registry_destroy(FRegistry);
    }
    wl_display_disconnect(FDisplay);
}

std::vector<wl_output*> TWaylandConnection::Outputs() const {
    std::vector<wl_output*> outputs;
    if (Connected()) {
        for (const TOutput& output : FOutputs) {
            outputs.push_back(output.Output);
        }
    }
    return outputs;
}

void TWaylandConnection::OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                                  std::uint32_t version) {
    auto* self = static_cast<TWaylandConnection*>(data);
    Q_UNUSED(version);  // every interface used here is bound at version 1
    if (std::strcmp(interface, wl_seat_interface.name) == 0) {
        // A desktop has one seat; the first one offered is the user's.
        if (self->FSeat == nullptr) {
            self->FSeat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
            self->FSeatName = name;
        }
    } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
        self->FOutputs.push_back(
            {name, static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 1))});
    } else if (std::strcmp(interface, ext_idle_notifier_v1_interface.name) == 0 && !self->FIdleNotifier) {
        self->FIdleNotifier =
            static_cast<ext_idle_notifier_v1*>(wl_registry_bind(registry, name, &ext_idle_notifier_v1_interface, 1));
    } else if (std::strcmp(interface, org_kde_kwin_idle_interface.name) == 0 && !self->FKdeIdle) {
        self->FKdeIdle =
            static_cast<org_kde_kwin_idle*>(wl_registry_bind(registry, name, &org_kde_kwin_idle_interface, 1));
    } else if (std::strcmp(interface, zwlr_gamma_control_manager_v1_interface.name) == 0 && !self->FGammaManager) {
        self->FGammaManager = static_cast<zwlr_gamma_control_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_gamma_control_manager_v1_interface, 1));
    }
}

void TWaylandConnection::OnGlobalRemove(void* data, wl_registry*, std::uint32_t name) {
    auto* self = static_cast<TWaylandConnection*>(data);
    const auto output = std::find_if(self->FOutputs.begin(), self->FOutputs.end(),
                                     [name](const TOutput& candidate) { return candidate.Name == name; });
    if (output != self->FOutputs.end()) {
        wl_output* proxy = output->Output;
        self->FOutputs.erase(output);
        Q_EMIT self->OutputRemoved(proxy);
        wl_output_destroy(proxy);
    } else if (self->FSeat && name == self->FSeatName) {
        Q_EMIT self->SeatRemoved();
        wl_seat_destroy(self->FSeat);
        self->FSeat = nullptr;
    }
}

void TWaylandConnection::Flush() {
    if (!Connected()) {
        return;
    }
    if (wl_display_flush(FDisplay) >= 0) {
        if (FWriteNotifier) {
            FWriteNotifier->setEnabled(false);
        }
        return;
    }
    if (errno == EAGAIN) {
        // The socket is full: the rest goes once it takes more.
        if (FWriteNotifier) {
            FWriteNotifier->setEnabled(true);
        }
        return;
    }
    MarkLost();
}

bool TWaylandConnection::Roundtrip() {
    if (!Connected()) {
        return false;
    }
    return CheckError(wl_display_roundtrip(FDisplay));
}

void TWaylandConnection::ReadEvents() {
    if (!Connected()) {
        return;
    }
    // Events already read into the queue (by a round trip) are handled first; only then may the
    // socket be read, or they would wait for the next wake-up.
    while (wl_display_prepare_read(FDisplay) != 0) {
        if (!CheckError(wl_display_dispatch_pending(FDisplay))) {
            return;
        }
    }
    if (!CheckError(wl_display_read_events(FDisplay))) {
        return;
    }
    if (!CheckError(wl_display_dispatch_pending(FDisplay))) {
        return;
    }
    Flush();
}

bool TWaylandConnection::CheckError(int result) {
    // A read that found nothing after all (EAGAIN) is no fault; every real one marks the display.
    if (wl_display_get_error(FDisplay) == 0 && (result >= 0 || errno == EAGAIN)) {
        return true;
    }
    MarkLost();
    return false;
}

void TWaylandConnection::MarkLost() {
    if (FLost) {
        return;
    }
    FLost = true;
    // A closed socket stays readable: listening on would spin.
    if (FReadNotifier) {
        FReadNotifier->setEnabled(false);
    }
    if (FWriteNotifier) {
        FWriteNotifier->setEnabled(false);
    }
    const int error = wl_display_get_error(FDisplay);
    qCWarning(lcDisplay).noquote() << QStringLiteral(
                                          "Wayland: lost the connection to the compositor (%1); no screen-saver "
                                          "state or gamma ramp from it from now on")
                                          .arg(QString::fromLocal8Bit(std::strerror(error != 0 ? error : EPIPE)));
    Q_EMIT Lost();
}
