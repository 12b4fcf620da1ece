#pragma once

#include <QObject>

#include <cstdint>
#include <vector>

class QProcessEnvironment;
class QSocketNotifier;
struct wl_display;
struct wl_output;
struct wl_registry;
struct wl_seat;
struct ext_idle_notifier_v1;
struct org_kde_kwin_idle;
struct zwlr_gamma_control_manager_v1;

// The signals carry the compositor's objects, which stay opaque to the toolkit.
Q_DECLARE_OPAQUE_POINTER(wl_output*)

// A connection of our own to the Wayland compositor for the screen-saver state and the gamma
// ramps, shared by the Wayland backends. It is independent of the toolkit's, so it serves whether
// the window runs on Wayland or through Xwayland, and its events are read from the Qt event loop.
// It must be closed after the backends that use it: the factory hands it to the display component
// as a child, and a QObject's children go after its members.
//
// A compositor that goes away (or breaks the connection) is told once through Lost(); the
// connection stops listening then, and every global reads as absent from then on.
class TWaylandConnection final : public QObject {
    Q_OBJECT

public:
    // The shared connection, opened into connection on the first call; nullptr when there is no
    // Wayland session (WAYLAND_DISPLAY unset) or the compositor cannot be reached, which is
    // logged once.
    static TWaylandConnection* Shared(TWaylandConnection*& connection, const QProcessEnvironment& environment);

    // Connects to display (a socket name, or a full path); Connected() tells whether it worked.
    explicit TWaylandConnection(const QString& display, QObject* parent = nullptr);
    ~TWaylandConnection() override;

    bool Connected() const { return FDisplay != nullptr && !FLost; }

    // The globals the backends use; nullptr (or none) when the compositor does not offer them or
    // the connection is lost.
    wl_seat* Seat() const { return Connected() ? FSeat : nullptr; }
    std::vector<wl_output*> Outputs() const;
    ext_idle_notifier_v1* IdleNotifier() const { return Connected() ? FIdleNotifier : nullptr; }
    org_kde_kwin_idle* KdeIdle() const { return Connected() ? FKdeIdle : nullptr; }
    zwlr_gamma_control_manager_v1* GammaManager() const { return Connected() ? FGammaManager : nullptr; }

    // Sends what the backends asked for. Requests wait in the connection's buffer until then.
    void Flush();

    // Sends the requests made so far and waits until the compositor has answered them all; the
    // events that came meanwhile are handled. False when the connection is lost.
    bool Roundtrip();

Q_SIGNALS:
    // The compositor went away or broke the connection. Sent once.
    void Lost();
    // An output is going away; its proxy is destroyed once the handlers return.
    void OutputRemoved(wl_output* output);
    // The seat is going away; its proxy is destroyed once the handlers return.
    void SeatRemoved();

private:
    struct TOutput {
        std::uint32_t Name;
        wl_output* Output;
    };

    static void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                         std::uint32_t version);
    static void OnGlobalRemove(void* data, wl_registry* registry, std::uint32_t name);

    // Reads and handles what the compositor sent.
    void ReadEvents();
    // Handles a broken connection: stops listening, says so once.
    bool CheckError(int result);
    void MarkLost();

    wl_display* FDisplay = nullptr;
    wl_registry* FRegistry = nullptr;
    wl_seat* FSeat = nullptr;
    std::uint32_t FSeatName = 0;
    std::vector<TOutput> FOutputs;
    ext_idle_notifier_v1* FIdleNotifier = nullptr;
    org_kde_kwin_idle* FKdeIdle = nullptr;
    zwlr_gamma_control_manager_v1* FGammaManager = nullptr;
    QSocketNotifier* FReadNotifier = nullptr;
    QSocketNotifier* FWriteNotifier = nullptr;
    bool FLost = false;
};
