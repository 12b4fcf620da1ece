#pragma once

#include "display/gamma_ramp.h"

#include <QObject>

#include <memory>
#include <vector>

struct wl_output;
struct zwlr_gamma_control_v1;
class TWaylandConnection;

// The gamma ramps of a wlroots compositor's outputs through wlr-gamma-control. The protocol cannot
// read a ramp: while no client holds an output's gamma control the compositor shows its own linear
// ramp, and when the holder lets go (or disconnects) the compositor puts that back itself. So:
// - Read gives the ramp this backend last wrote while it holds the controls, else the linear ramp;
//   it fails without a gamma manager or without an output.
// - Write takes each output's control only when a ramp is first written (a night light that holds
//   one at our start is not pushed aside), resamples the 256 entries to the output's gamma size
//   and hands them over; false when no output took it (the outputs have no ramp, or another
//   program holds every control).
// - RestoreSaved lets go of the controls once Write has changed the ramps, and the compositor puts
//   the outputs' own ramps back; otherwise it leaves them alone.
// Without the connection (or once the compositor went away) it behaves as TUnavailableGammaRamp.
class TWlrGammaRamp final : public QObject, public GammaRamp {
    Q_OBJECT

public:
    // connection: the shared connection, which outlives this backend.
    explicit TWlrGammaRamp(TWaylandConnection* connection, QObject* parent = nullptr);
    ~TWlrGammaRamp() override;

    bool Read(TGammaRamp& ramp) override;
    bool Write(const TGammaRamp& ramp) override;
    void RestoreSaved() override;

private:
    struct TOutputControl;

    static void OnGammaSize(void* data, zwlr_gamma_control_v1* control, std::uint32_t size);
    static void OnFailed(void* data, zwlr_gamma_control_v1* control);

    bool Usable() const;
    // Takes the control of every output that has none, and waits for the compositor's answers.
    void TakeControls();
    void DropControl(wl_output* output);
    void DropAllControls();

    TWaylandConnection* FConnection = nullptr;
    std::vector<std::unique_ptr<TOutputControl>> FControls;
    TGammaRamp FWrittenRamp{};
    bool FWritten = false;  // whether Write has changed the ramps since the controls were taken
};
