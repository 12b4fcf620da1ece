#pragma once

#include <QIcon>
#include <QString>

#include <cstdint>

class QObject;

// The words the taskbar button is spoken to in. Results are 32-bit status codes: 0 or above is
// success, a set top bit an error.
using HRESULT = std::int32_t;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);

// The window a taskbar button belongs to: the main window itself. Backends that serve one
// application-wide button may ignore it.
using HWND = const QObject*;

// An icon "handle" is the icon itself; a null icon means none.
using HICON = QIcon;

// Progress states (tbpFlags). They are alternatives, not bits to combine.
inline constexpr std::uint32_t TBPF_NOPROGRESS = 0;
inline constexpr std::uint32_t TBPF_INDETERMINATE = 1;
inline constexpr std::uint32_t TBPF_NORMAL = 2;
inline constexpr std::uint32_t TBPF_ERROR = 4;
inline constexpr std::uint32_t TBPF_PAUSED = 8;

// The taskbar button of the application: its progress indicator and its overlay icon. Every
// operation returns a status code and changes nothing on failure. Operations a backend has no way
// to carry out return E_NOTIMPL, which is what the defaults here do.
class TaskbarList {
public:
    virtual ~TaskbarList() = default;

    // Whether there is a taskbar to talk to. When false, nobody calls the operations.
    virtual bool Available() const = 0;

    virtual HRESULT HrInit();
    // The bar shows ullCompleted of ullTotal. The counts are unsigned: a caller's negative count
    // arrives with its top bit set.
    virtual HRESULT SetProgressValue(HWND hwnd, std::uint64_t ullCompleted, std::uint64_t ullTotal);
    // tbpFlags: one of the TBPF_* states; anything else is E_INVALIDARG.
    virtual HRESULT SetProgressState(HWND hwnd, std::uint32_t tbpFlags);
    // Lays hIcon over the button; a null icon takes the overlay away. pszDescription says what it
    // shows, for screen readers.
    virtual HRESULT SetOverlayIcon(HWND hwnd, const HICON& hIcon, const QString& pszDescription);
};

// No taskbar to talk to.
class TUnavailableTaskbarList final : public TaskbarList {
public:
    bool Available() const override { return false; }
};
