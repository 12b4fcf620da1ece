#pragma once

#include <QIcon>
#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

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

// Which fields of a THUMBBUTTON count (dwMask).
inline constexpr std::uint32_t THB_BITMAP = 1;
inline constexpr std::uint32_t THB_ICON = 2;
inline constexpr std::uint32_t THB_TOOLTIP = 4;
inline constexpr std::uint32_t THB_FLAGS = 8;

// A thumb button's flags (dwFlags).
inline constexpr std::uint32_t THBF_ENABLED = 0;
inline constexpr std::uint32_t THBF_DISABLED = 1;

// The pictures of the thumb buttons, by index. Each is kept with its alpha channel, so it draws
// transparent wherever the picture is.
class TImageList {
public:
    TImageList(int width, int height) : FWidth(width), FHeight(height) {}

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    int Count() const { return static_cast<int>(FImages.size()); }

    void Clear() { FImages.clear(); }

    // Adds the picture, scaled to Width × Height when it has another size, and returns its index.
    // A null picture is added as a transparent one, so the indexes stay in step with the calls.
    int Add(const QImage& image);

    // The picture at index; a null image outside 0 .. Count() - 1.
    QImage Image(int index) const;

private:
    int FWidth;
    int FHeight;
    std::vector<QImage> FImages;
};

using HIMAGELIST = const TImageList*;

// One thumb button as it is handed to the taskbar.
struct THUMBBUTTON {
    std::uint32_t dwMask = 0;   // THB_* bits: which of the fields below count
    std::uint32_t iId = 0;      // what a click reports
    std::uint32_t iBitmap = 0;  // index into the image list
    HICON hIcon;                // an icon instead of the bitmap; null here
    char16_t szTip[260] = {};   // the tool tip, zero-terminated
    std::uint32_t dwFlags = 0;  // THBF_* bits
};

// The taskbar button of the application: its progress indicator, its overlay icon and the thumb
// buttons under its preview. Every operation returns a status code and changes nothing on failure.
// Operations a backend has no way to carry out return E_NOTIMPL, which is what the defaults here
// do.
class TaskbarList {
public:
    virtual ~TaskbarList() = default;

    // Whether there is a taskbar to talk to. When false, nobody calls the operations.
    virtual bool Available() const = 0;

    // A thumb button with this iId was clicked. The backend calls the handler on the thread it
    // was created on, from the event loop, never from inside one of its operations.
    virtual void SetOnThumbButtonClick(std::function<void(std::uint32_t iId)> handler) { (void)handler; }

    virtual HRESULT HrInit();
    // The bar shows ullCompleted of ullTotal. The counts are unsigned: a caller's negative count
    // arrives with its top bit set.
    virtual HRESULT SetProgressValue(HWND hwnd, std::uint64_t ullCompleted, std::uint64_t ullTotal);
    // tbpFlags: one of the TBPF_* states; anything else is E_INVALIDARG.
    virtual HRESULT SetProgressState(HWND hwnd, std::uint32_t tbpFlags);
    // Offers cButtons buttons starting at pButton. A button gets one set for good: a later set is
    // refused and the first one stays.
    virtual HRESULT ThumbBarAddButtons(HWND hwnd, std::uint32_t cButtons, const THUMBBUTTON* pButton);
    // himl must outlive its use by the backend; the owner of the taskbar list keeps it.
    virtual HRESULT ThumbBarSetImageList(HWND hwnd, HIMAGELIST himl);
    // Lays hIcon over the button; a null icon takes the overlay away. pszDescription says what it
    // shows, for screen readers.
    virtual HRESULT SetOverlayIcon(HWND hwnd, const HICON& hIcon, const QString& pszDescription);
};

// No taskbar to talk to.
class TUnavailableTaskbarList final : public TaskbarList {
public:
    bool Available() const override { return false; }
};
