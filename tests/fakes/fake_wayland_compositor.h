#pragma once

#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// A Wayland compositor of the test's own, in the test process, for what headless sway cannot show:
// a seat, outputs with the gamma sizes the test asks for, ext-idle-notify-v1 and the KDE idle
// protocol, and wlr-gamma-control. It records what clients ask of it (the ramps they hand over,
// the idle timeouts) and sends what the test tells it to. It runs on a thread of its own, so a
// client on the test's thread may wait for its answers; every question to it is answered on that
// thread and waited for.
class FakeWaylandCompositor {
public:
    struct TOptions {
        std::vector<int> GammaSizes{256};  // one output each; 0 means an output without a gamma ramp
        bool Seat = true;
        bool ExtIdle = true;
        bool KdeIdle = false;
        bool GammaManager = true;
    };

    explicit FakeWaylandCompositor(TOptions options);
    ~FakeWaylandCompositor();

    FakeWaylandCompositor(const FakeWaylandCompositor&) = delete;
    FakeWaylandCompositor& operator=(const FakeWaylandCompositor&) = delete;

    // The full path of its socket, for WAYLAND_DISPLAY; empty when it could not be set up (Why()).
    QString DisplayPath() const { return FDisplayPath; }
    QString Why() const { return FWhy; }

    // Every gamma table set on output (red, green, blue entries one after the other), oldest first.
    std::vector<std::vector<std::uint16_t>> Tables(int output);
    // Whether a client holds output's gamma control now.
    bool ControlHeld(int output);
    // Another program holds output's gamma control (or lets go): a control asked for meanwhile fails.
    void SetTakenElsewhere(int output, bool taken);

    // The timeouts of the idle notifications asked for, in either protocol, and which protocol.
    struct TIdleRequest {
        std::uint32_t TimeoutMs;
        bool Kde;
    };
    std::vector<TIdleRequest> IdleRequests();
    // Tells every live idle notification that the seat went idle, or that it is in use again.
    void SetIdle(bool idle);

    // Goes away: every client's connection is closed and no new one is taken.
    void End();

    struct TState;

private:
    // Runs job on the compositor's thread and waits for it.
    void Run(const std::function<void()>& job);

    QTemporaryDir FRuntime;
    QString FDisplayPath;
    QString FWhy;
    std::unique_ptr<TState> FState;
};
