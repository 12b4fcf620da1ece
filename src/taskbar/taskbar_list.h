#pragma once

#include <QIcon>
#include <QString>

#include <cstdint>

// Progress states (tbpFlags). They are alternatives, not bits to combine.
inline constexpr std::uint32_t TBPF_NOPROGRESS = 0;
inline constexpr std::uint32_t TBPF_INDETERMINATE = 1;
inline constexpr std::uint32_t TBPF_NORMAL = 2;
inline constexpr std::uint32_t TBPF_ERROR = 4;
inline constexpr std::uint32_t TBPF_PAUSED = 8;

// The taskbar button of the application: its progress indicator and its overlay icon. The desktop
// has one button for the program, so no operation names a window. Every operation answers whether
// the taskbar took it; one it did not take changes nothing. An operation a backend has no way to
// carry out answers false, which is what the defaults here do.
class TaskbarList {
public:
    virtual ~TaskbarList() = default;

    // Whether there is a taskbar to talk to. When false, nobody calls the operations.
    virtual bool Available() const = 0;

    virtual bool HrInit();
    // The bar shows ullCompleted of ullTotal. The counts are unsigned: a caller's negative count
    // arrives with its top bit set.
    virtual bool SetProgressValue(std::uint64_t ullCompleted, std::uint64_t ullTotal);
    // tbpFlags: one of the TBPF_* states; anything else is refused.
    virtual bool SetProgressState(std::uint32_t tbpFlags);
    // Lays hIcon over the button; a null icon takes the overlay away. pszDescription says what it
    // shows, for screen readers.
    virtual bool SetOverlayIcon(const QIcon& hIcon, const QString& pszDescription);
};

// No taskbar to talk to.
class TUnavailableTaskbarList final : public TaskbarList {
public:
    bool Available() const override { return false; }
};
