#pragma once

#include "taskbar/taskbar_list.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The main window's taskbar button: the progress indicator, the overlay icon and the thumb buttons,
// over whichever TaskbarList this session has. When there is none (IsWindows7() false) every
// operation returns E_FAIL and changes nothing, so the window's code runs the same everywhere.
//
// The component is also the carrier of the thumb buttons' clicks: a click stores the button's iId
// in ThumbButtonIndex and then runs OnClick, on the thread and in the event loop the component
// lives in.
class TWin7TaskBar final : public QObject {
public:
    using TClickEvent = std::function<void(TWin7TaskBar& sender)>;

    // owner: the object that owns the component (the program's taskbar upkeep); it is the window
    // named in the calls made here at creation. taskbar4: the session's taskbar; nullptr or an
    // unavailable one means none.
    // When there is one, creation calls HrInit and hands it the (empty) thumb-button image list.
    TWin7TaskBar(QObject* owner, std::unique_ptr<TaskbarList> taskbar4);
    ~TWin7TaskBar() override;

    TWin7TaskBar(const TWin7TaskBar&) = delete;
    TWin7TaskBar& operator=(const TWin7TaskBar&) = delete;

    // Whether there is a taskbar to talk to: on this platform, whether the session bus is there.
    bool IsWindows7() const { return FIsWin7; }

    // The overlay icon last loaded and the name it was loaded by; null and empty at first.
    const QIcon& Overlay() const { return FOverlayIcon; }
    const QString& OverlayName() const { return FOverlayName; }
    // Makes the icon of that name the overlay. The same name again keeps the icon already loaded,
    // which keeps its identity (QIcon::cacheKey), so the taskbar can tell that nothing changed.
    void LoadOverlay(const QString& name, const std::function<QIcon(const QString& name)>& loadIcon);

    // The thumb-button pictures, 16 × 16 pixels each, by index.
    TImageList& ThumbImages() { return FThumbImages; }
    const TImageList& ThumbImages() const { return FThumbImages; }

    // The iId of the thumb button clicked last; 0 at first.
    std::uint32_t ThumbButtonIndex() const { return FLastThumbButton; }
    void SetThumbButtonIndex(std::uint32_t index) { FLastThumbButton = index; }

    // What a click runs; unassigned at first.
    const TClickEvent& OnClick() const { return FOnClick; }
    void SetOnClick(TClickEvent onClick) { FOnClick = std::move(onClick); }
    // Raises the click: runs OnClick when it is assigned. OnClick may destroy the component.
    void Click();

    // The records of the thumb buttons last handed to the taskbar.
    std::vector<THUMBBUTTON> ThumbButtons;

    // The taskbar's operations: E_FAIL without a taskbar, otherwise the taskbar's own answer. See
    // TaskbarList for what each one means.
    HRESULT HrInit();
    HRESULT SetProgressValue(HWND hwnd, std::uint64_t ullCompleted, std::uint64_t ullTotal);
    HRESULT SetProgressState(HWND hwnd, std::uint32_t tbpFlags);
    HRESULT ThumbBarAddButtons(HWND hwnd, std::uint32_t cButtons, const THUMBBUTTON* pButton);
    HRESULT ThumbBarSetImageList(HWND hwnd, HIMAGELIST himl);
    HRESULT SetOverlayIcon(HWND hwnd, const HICON& hIcon, const QString& pszDescription);

private:
    // The taskbar goes last, after everything it may have been handed.
    std::unique_ptr<TaskbarList> FTaskbar4;
    bool FIsWin7 = false;
    QIcon FOverlayIcon;
    QString FOverlayName;
    TImageList FThumbImages{16, 16};
    std::uint32_t FLastThumbButton = 0;
    TClickEvent FOnClick;
};
