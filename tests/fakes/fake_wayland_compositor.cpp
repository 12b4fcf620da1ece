/*
 * Serves Wayland clients from a background thread that runs the libwayland event loop and owns the
 * protocol state while it runs. Requests from clients reach the static handler tables, which find
 * their output or the shared state through each resource's user data and record what was asked.
 * The test's thread reaches the same state through Run, which queues a job, wakes the loop by an
 * eventfd and waits for the job to finish. End joins the thread before tearing the display down;
 * from then on jobs run directly on the caller's thread, and the recorded tables and timeouts can
 * still be read.
 */
#include "fakes/fake_wayland_compositor.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <ext-idle-notify-v1-server-protocol.h>
#include <idle-server-protocol.h>
#include <wayland-server.h>
#include <wlr-gamma-control-unstable-v1-server-protocol.h>

namespace {

// Resources keep a raw pointer to their output as user data, so outputs are held by unique_ptr and
// do not move when the vector grows.
struct TOutput {
    int GammaSize = 0;
    bool TakenElsewhere = false;
    wl_resource* Control = nullptr;  // the holder's control
    std::vector<std::vector<std::uint16_t>> Tables;
};

struct TNotification {
    wl_resource* Resource;
    bool Kde;
};

}  // namespace

struct FakeWaylandCompositor::TState {
    wl_display* Display = nullptr;
    int WakeFd = -1;
    wl_event_source* WakeSource = nullptr;
    std::thread Thread;
    std::atomic<bool> Stop{false};
    // Not atomic, unlike Stop, because the loop's thread never reads it: it is set before that
    // thread starts and cleared after the join.
    bool Running = false;

    std::mutex JobsMutex;
    // The promise lives on the stack of the waiting Run, which does not return before it is
    // fulfilled.
    std::deque<std::pair<std::function<void()>, std::promise<void>*>> Jobs;

    std::vector<std::unique_ptr<TOutput>> Outputs;
    // Holds live notifications only, whereas IdleRequests is a history that keeps entries after
    // their notification is gone.
    std::vector<TNotification> Notifications;
    std::vector<TIdleRequest> IdleRequests;
};

namespace {

using TState = FakeWaylandCompositor::TState;

// Destroying the resource also runs the destructor callback it was given, such as
// ForgetNotification or ReleaseControl, so the bookkeeping happens there and not here.
void DestroyResource(wl_client*, wl_resource* resource) {
    wl_resource_destroy(resource);
}

// ---- idle notifications, in both protocols

void ForgetNotification(wl_resource* resource) {
    // Runs when the client destroys the notification and also when the client disconnects, so
    // SetIdle never sends to a resource that is gone.
    auto* state = static_cast<TState*>(wl_resource_get_user_data(resource));
    std::erase_if(state->Notifications, [resource](const TNotification& n) { return n.Resource == resource; });
}

const struct ext_idle_notification_v1_interface NotificationImplementation = {DestroyResource};

void GetIdleNotification(wl_client* client, wl_resource* notifier, std::uint32_t id, std::uint32_t timeout,
                         wl_resource*) {
    auto* state = static_cast<TState*>(wl_resource_get_user_data(notifier));
    wl_resource* resource =
        wl_resource_create(client, &ext_idle_notification_v1_interface, wl_resource_get_version(notifier), id);
    wl_resource_set_implementation(resource, &NotificationImplementation, state, ForgetNotification);
    state->Notifications.push_back({resource, false});
    state->IdleRequests.push_back({timeout, false});
}

const struct ext_idle_notifier_v1_interface NotifierImplementation = {DestroyResource, GetIdleNotification};

// The second request is accepted without effect; it still needs a function, because libwayland
// calls through this table.
const struct org_kde_kwin_idle_timeout_interface KdeTimeoutImplementation = {DestroyResource,
                                                                             [](wl_client*, wl_resource*) {}};

// Here the seat comes before the timeout, the reverse of the ext request above.
void GetKdeIdleTimeout(wl_client* client, wl_resource* idle, std::uint32_t id, wl_resource*, std::uint32_t timeout) {
    auto* state = static_cast<TState*>(wl_resource_get_user_data(idle));
    wl_resource* resource =
        wl_resource_create(client, &org_kde_kwin_idle_timeout_interface, wl_resource_get_version(idle), id);
    wl_resource_set_implementation(resource, &KdeTimeoutImplementation, state, ForgetNotification);
    state->Notifications.push_back({resource, true});
    state->IdleRequests.push_back({timeout, true});
}

const struct org_kde_kwin_idle_interface KdeIdleImplementation = {GetKdeIdleTimeout};

// ---- gamma control

void ReleaseControl(wl_resource* resource) {
    // A refused control has null user data and is skipped, so destroying it cannot free the output
    // from its real holder.
    if (auto* output = static_cast<TOutput*>(wl_resource_get_user_data(resource));
        output && output->Control == resource) {
        output->Control = nullptr;
    }
}

// Reads the table as a compositor does: from the file's present offset, exactly 3 × size entries.
void SetGamma(wl_client*, wl_resource* resource, std::int32_t fd) {
    auto* output = static_cast<TOutput*>(wl_resource_get_user_data(resource));
    if (output == nullptr) {
        ::close(fd);  // a control that failed: ignored, as the protocol says
        return;
    }
    // Three channels of 16-bit entries: a size of 256 gives 768 entries, or 1536 bytes.
    std::vector<std::uint16_t> table(static_cast<std::size_t>(output->GammaSize) * 3);
    const auto wanted = static_cast<ssize_t>(table.size() * sizeof(std::uint16_t));
    const ssize_t got = ::read(fd, table.data(), static_cast<std::size_t>(wanted));
    char extra = 0;
    // Trying for one more byte finds tables that are too long: with 1536 wanted, a longer file
    // yields 1 here, is rejected and is reported as 1537 bytes. A table of the right length yields
    // 0.
    const ssize_t more = ::read(fd, &extra, 1);
    ::close(fd);
    if (got != wanted || more != 0) {
        wl_resource_post_error(resource, ZWLR_GAMMA_CONTROL_V1_ERROR_INVALID_GAMMA,
                               "the gamma table has %zd bytes from its offset, not %zd",
                               got + std::max<ssize_t>(more, 0), wanted);
        return;
    }
    output->Tables.push_back(std::move(table));
}

const struct zwlr_gamma_control_v1_interface ControlImplementation = {SetGamma, DestroyResource};

void GetGammaControl(wl_client* client, wl_resource* manager, std::uint32_t id, wl_resource* outputResource) {
    auto* output = static_cast<TOutput*>(wl_resource_get_user_data(outputResource));
    wl_resource* resource =
        wl_resource_create(client, &zwlr_gamma_control_v1_interface, wl_resource_get_version(manager), id);
    // An output without a ramp, one marked as taken, and one whose control a client already holds
    // are all refused.
    const bool refused = output->GammaSize <= 0 || output->TakenElsewhere || output->Control != nullptr;
    // Null user data marks the control as failed for its whole life: SetGamma then just closes the
    // descriptor it is handed.
    wl_resource_set_implementation(resource, &ControlImplementation, refused ? nullptr : output, ReleaseControl);
    if (refused) {
        zwlr_gamma_control_v1_send_failed(resource);
        return;
    }
    output->Control = resource;
    // The client needs this size to know how long a table to send; SetGamma checks against the
    // same number.
    zwlr_gamma_control_v1_send_gamma_size(resource, static_cast<std::uint32_t>(output->GammaSize));
}

const struct zwlr_gamma_control_manager_v1_interface ManagerImplementation = {GetGammaControl, DestroyResource};

// ---- globals

template <const wl_interface* Interface, auto Implementation>
void Bind(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
    wl_resource* resource = wl_resource_create(client, Interface, static_cast<int>(version), id);
    // The global's data becomes the resource's user data: the TOutput for an output, the shared
    // state for the others. GetGammaControl relies on this when it is handed an output resource.
    wl_resource_set_implementation(resource, Implementation, data, nullptr);
}

int RunJobs(int fd, std::uint32_t, void* data) {
    auto* state = static_cast<TState*>(data);
    std::uint64_t count = 0;
    // Reading resets the eventfd's counter, so several wakes may arrive as one event. That loses
    // nothing, because the loop below empties the whole queue.
    [[maybe_unused]] const ssize_t got = ::read(fd, &count, sizeof count);
    std::unique_lock lock(state->JobsMutex);
    while (!state->Jobs.empty()) {
        auto [job, done] = std::move(state->Jobs.front());
        state->Jobs.pop_front();
        // The job runs unlocked, so the queue stays open to other callers meanwhile.
        lock.unlock();
        job();
        // Releases the waiting Run, whose promise may be destroyed at once, so done must not be
        // touched after this.
        done->set_value();
        lock.lock();
    }
    return 0;
}

}  // namespace

// Each early return leaves FDisplayPath empty and Running false, so End has nothing to undo and
// Run would call its job directly.
FakeWaylandCompositor::FakeWaylandCompositor(TOptions options) : FState(std::make_unique<TState>()) {
    if (!FRuntime.isValid()) {
        FWhy = QStringLiteral("no folder for the socket: ") + FRuntime.errorString();
        return;
    }
    const QByteArray path = QFile::encodeName(FRuntime.filePath(QStringLiteral("wayland-fake")));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must leave room for a terminating zero, which the zero-initialised address
    // supplies. With the 108 bytes Linux has here, 107 characters pass and 108 are refused.
    if (path.size() >= static_cast<qsizetype>(sizeof address.sun_path)) {
        FWhy = QStringLiteral("the socket's path is too long");
        return;
    }
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listening < 0 || ::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listening, 8) != 0) {
        // The message is built before the socket is closed, since close may overwrite errno.
        FWhy = QStringLiteral("cannot listen on %1: %2")
                   .arg(QFile::decodeName(path), QString::fromLocal8Bit(std::strerror(errno)));
        if (listening >= 0) {
            ::close(listening);
        }
        return;
    }

    TState& state = *FState;
    state.Display = wl_display_create();
    wl_display_add_socket_fd(state.Display, listening);
    // All globals are created before the thread starts, so no locking is needed. A size of 0 still
    // makes an output, but its gamma control is refused.
    for (int size : options.GammaSizes) {
        state.Outputs.push_back(std::make_unique<TOutput>());
        state.Outputs.back()->GammaSize = size;
        wl_global_create(state.Display, &wl_output_interface, 1, state.Outputs.back().get(),
                         Bind<&wl_output_interface, nullptr>);
    }
    if (options.Seat) {
        wl_global_create(state.Display, &wl_seat_interface, 1, &state, Bind<&wl_seat_interface, nullptr>);
    }
    if (options.ExtIdle) {
        wl_global_create(state.Display, &ext_idle_notifier_v1_interface, 1, &state,
                         Bind<&ext_idle_notifier_v1_interface, &NotifierImplementation>);
    }
    if (options.KdeIdle) {
        wl_global_create(state.Display, &org_kde_kwin_idle_interface, 1, &state,
                         Bind<&org_kde_kwin_idle_interface, &KdeIdleImplementation>);
    }
    if (options.GammaManager) {
        wl_global_create(state.Display, &zwlr_gamma_control_manager_v1_interface, 1, &state,
                         Bind<&zwlr_gamma_control_manager_v1_interface, &ManagerImplementation>);
    }

    // Non-blocking, so the read in RunJobs cannot stall the loop.
    state.WakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    wl_event_loop* loop = wl_display_get_event_loop(state.Display);
    state.WakeSource = wl_event_loop_add_fd(loop, state.WakeFd, WL_EVENT_READABLE, RunJobs, &state);
    state.Running = true;
    state.Thread = std::thread([&state, loop] {
        while (!state.Stop) {
            // Returns after 100 ms at the latest, so Stop is looked at even without traffic.
            wl_event_loop_dispatch(loop, 100);
            // Events are only buffered until this flush, which comes after a job's promise is
            // fulfilled. What a job sends may therefore still be on its way when Run returns.
            wl_display_flush_clients(state.Display);
        }
    });
    // Set last, so a non-empty path means that the setup went through.
    FDisplayPath = QFile::decodeName(path);
}

FakeWaylandCompositor::~FakeWaylandCompositor() {
    End();
    if (FState->WakeFd >= 0) {
        ::close(FState->WakeFd);
    }
}

void FakeWaylandCompositor::End() {
    TState& state = *FState;
    if (!state.Running) {
        return;
    }
    // Stop is set before the wake, so the woken loop sees it and ends without sitting out its
    // timeout.
    state.Stop = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(state.WakeFd, &one, sizeof one);
    // From here on this thread is the only user of the display. Destroying the clients then runs
    // the resource callbacks, which empties Notifications and clears each held Control.
    state.Thread.join();
    state.Running = false;
    // Closes every client's connection and the listening socket; what was recorded stays.
    wl_display_destroy_clients(state.Display);
    // The display frees only the sources it made itself.
    wl_event_source_remove(state.WakeSource);
    wl_display_destroy(state.Display);
    state.Display = nullptr;
}

// Must not be called from a job while the compositor runs: the loop's thread would wait for
// itself.
void FakeWaylandCompositor::Run(const std::function<void()>& job) {
    TState& state = *FState;
    if (!state.Running) {
        job();
        return;
    }
    std::promise<void> done;
    {
        // The lock is dropped before the wake, so the loop's thread can take the queue at once.
        const std::lock_guard lock(state.JobsMutex);
        state.Jobs.emplace_back(job, &done);
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(state.WakeFd, &one, sizeof one);
    done.get_future().wait();
}

std::vector<std::vector<std::uint16_t>> FakeWaylandCompositor::Tables(int output) {
    std::vector<std::vector<std::uint16_t>> tables;
    // The copy is made on the loop's thread, so no SetGamma can change the tables halfway. The
    // index follows the order of GammaSizes.
    Run([&] { tables = FState->Outputs.at(static_cast<std::size_t>(output))->Tables; });
    return tables;
}

bool FakeWaylandCompositor::ControlHeld(int output) {
    bool held = false;
    Run([&] { held = FState->Outputs.at(static_cast<std::size_t>(output))->Control != nullptr; });
    return held;
}

void FakeWaylandCompositor::SetTakenElsewhere(int output, bool taken) {
    // Consulted only when a control is requested: one already held keeps working.
    Run([&] { FState->Outputs.at(static_cast<std::size_t>(output))->TakenElsewhere = taken; });
}

std::vector<FakeWaylandCompositor::TIdleRequest> FakeWaylandCompositor::IdleRequests() {
    std::vector<TIdleRequest> requests;
    Run([&] { requests = FState->IdleRequests; });
    return requests;
}

void FakeWaylandCompositor::SetIdle(bool idle) {
    Run([&] {
        // Each live notification is told, whatever timeout it asked for; no time is measured here.
        // After End the list is empty and nothing is sent.
        for (const TNotification& notification : FState->Notifications) {
            if (notification.Kde) {
                idle ? org_kde_kwin_idle_timeout_send_idle(notification.Resource)
                     : org_kde_kwin_idle_timeout_send_resumed(notification.Resource);
            } else {
                idle ? ext_idle_notification_v1_send_idled(notification.Resource)
                     : ext_idle_notification_v1_send_resumed(notification.Resource);
            }
        }
    });
}
