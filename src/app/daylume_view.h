#pragma once

#include "scripting/script_functions.h"

#include <QRect>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

class ConsoleOutput;
class QIcon;

// One display as the window lists it: the built-in panel first, then each external monitor.
struct TDisplayRow {
    QString Id;                // the monitor's id; empty for the built-in panel and one not reached
    QString Name;              // what the user reads
    std::optional<int> Value;  // the brightness it shows now (percent); nothing while not known
    int Offset = 0;            // a monitor's own offset; for the panel, the user's difference today
    bool Follows = true;       // whether it follows the curve (the panel always does)
    // Why a monitor seen cannot be reached, and what to do; empty for a display that is driven.
    QString Problem;

    bool operator==(const TDisplayRow&) const = default;
};

// The window as the program sees it: what to show, and the few answers only a window has. The
// window reads the shared state itself when it draws (the status texts, the chart, the hints); it
// never changes it. Every user action reaches TDaylume through the window's handlers.
class DaylumeView : public ScriptLocationView {
public:
    // The three brightness trackbars.
    enum class TTrackbar { BrightCur, BrightMax, BrightMin };
    // A trackbar's place in a list of the three, in the order above.
    static constexpr std::size_t IndexOf(TTrackbar trackbar) { return static_cast<std::size_t>(trackbar); }

    ~DaylumeView() override = default;

    // Placement: the top-left corner of the frame, brought onto the nearest screen when the frame
    // would lie outside every screen; the outer geometry (frame included) as it is now or as it last
    // was while the window is hidden, none while no window has been made (a start in the tray).
    virtual void MoveTo(int left, int top) = 0;
    virtual std::optional<QRect> FrameGeometry() const = 0;
    // Whether the window's place on the screen is the program's to set and to read. False where
    // the compositor places windows and never tells a client where (Wayland): MoveTo then does
    // nothing that lasts, and FrameGeometry's position means nothing; its size still holds.
    virtual bool KnowsPosition() const = 0;
    // Whether the desktop has a tray (notification area) the window can hide in and come back from.
    virtual bool HasTray() const = 0;
    // The caption, also the title of the program's message boxes and the tray icon's hint.
    virtual void SetTitle(const QString& title) = 0;
    virtual void SetWindowIcon(const QIcon& icon) = 0;

    // A trackbar's position, 0..100.
    virtual int TrackbarPosition(TTrackbar trackbar) const = 0;
    // Clamps to 0..100. The program's own move: no change handler runs (those answer the user's
    // moves, and the view runs them only for those).
    virtual void SetTrackbarPosition(TTrackbar trackbar, int position) = 0;
    // The three brightness trackbars move in steps of step percent and take input.
    virtual void EnableTrackbars(int step) = 0;
    // The three brightness trackbars show 0 and take no input.
    virtual void DisableTrackbars() = 0;

    // The window's own controls from the settings: the interval list's item (-1: none), the battery
    // option (one not offered selects nothing), whether the location is manual (the location entry
    // then takes input), and the start-up look (first page, tray icon, pictures, the hidden gamma
    // group).
    virtual void ShowSettings(int intervalItem, std::uint8_t batteryOption, bool manualLocation) = 0;
    // Refreshes the status texts and the coordinate edits, and repaints the chart at once unless
    // the window is minimised.
    virtual void DisplayInfo() = 0;
    // Repaints the chart when the event loop comes to it.
    virtual void UpdateChart() = 0;
    // The displays that follow the curve, for the window's list and the tray menu's check items.
    virtual void ShowDisplays(const std::vector<TDisplayRow>& rows) = 0;
    // The mode buttons and the tray menu's check marks; console: the console page is shown.
    virtual void ShowModes(bool console, bool pause, bool game) = 0;
    // While the curve preview plays: the status text, a disabled window and the busy cursor; all
    // undone with running false.
    virtual void ShowPreview(bool running) = 0;

    // The console page's memo.
    virtual ConsoleOutput* Console() = 0;
    // Asks the user for one line of text in a modal box; empty when the box was cancelled.
    virtual QString AskForLine() = 0;
    // Ends the box AskForLine shows, if it is open, as if it was cancelled.
    virtual void EndLineInput() = 0;
    // The application's error box.
    virtual void ShowError(const QString& message) = 0;
    // Brings the window back from the tray or from behind others.
    virtual void ShowWindow() = 0;
    // Closes the window, which ends the program unless something is in the middle of its work.
    virtual void CloseWindow() = 0;
};
