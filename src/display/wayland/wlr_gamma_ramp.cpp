#include "display/wayland/wlr_gamma_ramp.h"

#include "display/display_log.h"
#include "display/wayland/wayland_connection.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

#include <wayland-client.h>
#include <wlr-gamma-control-unstable-v1-client-protocol.h>

namespace {

constexpr int RampSize = 256;

TGammaRamp LinearRamp() {
    TGammaRamp ramp;
    for (int channel = 0; channel < 3; ++channel) {
        for (int i = 0; i < RampSize; ++i) {
            ramp[static_cast<std::size_t>(channel * RampSize + i)] = static_cast<std::uint16_t>(i * 65535 / 255);
        }
    }
    return ramp;
}

// The three channels of size entries each, one after the other, in a file the compositor reads
// from its start; -1 when it could not be made (logged).
int RampFile(const TGammaRamp& ramp, int size) {
    const int fd = memfd_create("daylume-gamma", MFD_CLOEXEC);
    if (fd < 0) {
        qCWarning(lcDisplay) << "No memory file for a gamma ramp:" << std::strerror(errno);
        return -1;
    }
    std::vector<std::uint16_t> table;
    table.reserve(static_cast<std::size_t>(size) * 3);
    for (int channel = 0; channel < 3; ++channel) {
        const std::vector<std::uint16_t> entries = ResampleRampChannel(ramp, channel, size);
        table.insert(table.end(), entries.begin(), entries.end());
    }
    const auto bytes = static_cast<ssize_t>(table.size() * sizeof(std::uint16_t));
    // The compositor may read from the file's offset, which it shares with ours.
    if (::write(fd, table.data(), static_cast<std::size_t>(bytes)) != bytes || ::lseek(fd, 0, SEEK_SET) != 0) {
        qCWarning(lcDisplay) << "Cannot fill the memory file for a gamma ramp:" << std::strerror(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

struct TWlrGammaRamp::TOutputControl {
    wl_output* Output = nullptr;
    zwlr_gamma_control_v1* Control = nullptr;
    int Size = 0;         // entries per channel; 0 until the compositor told it
    bool Failed = false;  // the compositor refused or took back the control
};

TWlrGammaRamp::TWlrGammaRamp(TWaylandConnection* connection, QObject* parent)
    : QObject(parent), FConnection(connection) {
    if (!Usable()) {
        qCInfo(lcDisplay) << "The compositor offers no gamma control; gamma ramps are unavailable";
        return;
    }
    qCInfo(lcDisplay) << "Gamma ramps through the compositor's gamma control, for" << FConnection->Outputs().size()
                      << "output(s)";
    connect(FConnection, &TWaylandConnection::OutputRemoved, this, &TWlrGammaRamp::DropControl);
    connect(FConnection, &TWaylandConnection::Lost, this, [this] {
        DropAllControls();
        FWritten = false;
    });
}

TWlrGammaRamp::~TWlrGammaRamp() {
    DropAllControls();
}

bool TWlrGammaRamp::Usable() const {
    return FConnection && FConnection->GammaManager() && !FConnection->Outputs().empty();
}

bool TWlrGammaRamp::Read(TGammaRamp& ramp) {
    if (!Usable()) {
        return false;
    }
    ramp = FWritten ? FWrittenRamp : LinearRamp();
    return true;
}

bool TWlrGammaRamp::Write(const TGammaRamp& ramp) {
    if (!Usable()) {
        return false;
    }
    TakeControls();
    bool written = false;
    for (const std::unique_ptr<TOutputControl>& output : FControls) {
        if (output->Failed || output->Size <= 0) {
            continue;
        }
        const int fd = RampFile(ramp, output->Size);
        if (fd < 0) {
            continue;
        }
        // The request carries a duplicate of the descriptor; ours is not needed after it.
        zwlr_gamma_control_v1_set_gamma(output->Control, fd);
        ::close(fd);
        written = true;
    }
    FConnection->Flush();
    if (written) {
        FWrittenRamp = ramp;
        FWritten = true;
    }
    return written;
}

void TWlrGammaRamp::RestoreSaved() {
    if (!FConnection || !FConnection->Connected()) {
        return;  // a compositor that went away has put its ramps back itself
    }
    if (!FWritten) {
        // Not ours to put back: a night light may hold the ramps, and we never took them.
        qCInfo(lcDisplay) << "The gamma ramps were not changed by us; they are left as they are";
        return;
    }
    DropAllControls();
    FWritten = false;
    qCInfo(lcDisplay) << "Gave back the gamma controls; the compositor puts the outputs' own ramps back";
}

void TWlrGammaRamp::OnGammaSize(void* data, zwlr_gamma_control_v1*, std::uint32_t size) {
    static_cast<TOutputControl*>(data)->Size = static_cast<int>(std::min<std::uint32_t>(size, 1u << 20));
}

void TWlrGammaRamp::OnFailed(void* data, zwlr_gamma_control_v1*) {
    // The object stays until the next Write or the end: destroying it here would pull it from
    // under a caller that is looking at it.
    static_cast<TOutputControl*>(data)->Failed = true;
}

void TWlrGammaRamp::TakeControls() {
    static const zwlr_gamma_control_v1_listener listener = {&TWlrGammaRamp::OnGammaSize, &TWlrGammaRamp::OnFailed};
    // A refused control is asked again: the program that held it may have let go since.
    for (auto it = FControls.begin(); it != FControls.end();) {
        if ((*it)->Failed) {
            zwlr_gamma_control_v1_destroy((*it)->Control);
            it = FControls.erase(it);
        } else {
            ++it;
        }
    }
    bool asked = false;
    for (wl_output* output : FConnection->Outputs()) {
        const bool held = std::any_of(FControls.begin(), FControls.end(),
                                      [output](const auto& control) { return control->Output == output; });
        if (held) {
            continue;
        }
        auto control = std::make_unique<TOutputControl>();
        control->Output = output;
        control->Control = zwlr_gamma_control_manager_v1_get_gamma_control(FConnection->GammaManager(), output);
        zwlr_gamma_control_v1_add_listener(control->Control, &listener, control.get());
        FControls.push_back(std::move(control));
        asked = true;
    }
    // The size comes with the control, and a ramp cannot be written without it.
    if (asked && FConnection->Roundtrip()) {
        for (const std::unique_ptr<TOutputControl>& control : FControls) {
            if (control->Failed) {
                qCInfo(lcDisplay) << "The compositor refused the gamma control of an output (no gamma ramp, or "
                                     "another program holds it)";
            }
        }
    }
}

void TWlrGammaRamp::DropControl(wl_output* output) {
    const auto it = std::find_if(FControls.begin(), FControls.end(),
                                 [output](const auto& control) { return control->Output == output; });
    if (it != FControls.end()) {
        zwlr_gamma_control_v1_destroy((*it)->Control);
        FControls.erase(it);
    }
}

void TWlrGammaRamp::DropAllControls() {
    for (const std::unique_ptr<TOutputControl>& control : FControls) {
        zwlr_gamma_control_v1_destroy(control->Control);
    }
    FControls.clear();
    if (FConnection) {
        FConnection->Flush();
    }
}
