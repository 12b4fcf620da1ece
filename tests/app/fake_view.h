/*
 * Plays the program's window in tests. Calls from TDaylume land in public fields, which a test
 * reads afterwards: some keep the last value, others count calls or collect them. Control runs the
 * other way in two places: Drag passes a changed position to the program through FApp.Hand(), and
 * CloseWindow lets FApp.MayClose() decide whether the window goes.
 */
#pragma once

#include "app/daylume.h"
#include "scripting/console_io.h"

#include <QIcon>

#include <algorithm>
#include <array>
#include <vector>

// The window as TDaylume sees it, without widgets. Its trackbars behave like sliders: a drag by the
// user that changes the position runs the program's change handler; the program's own moves run
// none. Everything shown is recorded for the test to look at.
class FakeView final : public DaylumeView {
public:
    // Only the reference is kept, so the app has to outlive the view.
    explicit FakeView(TDaylume& app) : FApp(app) {}

    void MoveTo(int left, int top) override { frame.moveTo(left, top); }
    std::optional<QRect> FrameGeometry() const override { return frame; }
    bool KnowsPosition() const override { return knowsPosition; }
    bool HasTray() const override { return tray; }
    void SetTitle(const QString& value) override { title = value; }
    void SetWindowIcon(const QIcon&) override {}

    int TrackbarPosition(TTrackbar trackbar) const override { return positions[IndexOf(trackbar)]; }
    void SetTrackbarPosition(TTrackbar trackbar, int position) override {
        // Out-of-range positions are stored at the nearest end: 130 becomes 100 and -5 becomes 0.
        positions[IndexOf(trackbar)] = std::clamp(position, 0, 100);
    }
    // The user drags a trackbar: a position that changes runs the program's change handler, as a
    // slider's valueChanged does.
    void Drag(TTrackbar trackbar, int position) {
        int& stored = positions[IndexOf(trackbar)];
        // Clamping comes before the comparison, so a drag to 120 on a trackbar already at 100
        // counts as no change and runs no handler.
        position = std::clamp(position, 0, 100);
        if (stored == position) {
            return;
        }
        // The position is stored before the handler runs, so a handler that asks TrackbarPosition
        // gets the new value.
        stored = position;
        switch (trackbar) {
            case TTrackbar::BrightCur:
                FApp.Hand().BrightCurChanged();
                break;
            case TTrackbar::BrightMax:
                FApp.Hand().BrightMaxChanged();
                break;
            case TTrackbar::BrightMin:
                FApp.Hand().BrightMinChanged();
                break;
        }
    }
    void EnableTrackbars(int value) override {
        step = value;
        trackbarsEnabled = true;
    }
    void DisableTrackbars() override {
        // The positions drop to 0 without a handler running, and EnableTrackbars does not bring
        // the old ones back.
        positions = {0, 0, 0};
        trackbarsEnabled = false;
    }

    void ShowSettings(int item, std::uint8_t option, bool manual) override {
        intervalItem = item;
        batteryOption = option;
        manualLocation = manual;
    }
    void DisplayInfo() override { ++displayInfoCalls; }
    void UpdateChart() override { ++chartUpdates; }
    void ShowDisplays(const std::vector<TDisplayRow>& rows) override { displays = rows; }
    void ShowModes(bool consoleOn, bool pauseOn, bool gameOn) override {
        console = consoleOn;
        pause = pauseOn;
        game = gameOn;
    }
    void ShowPreview(bool running) override {
        previewing = running;
        // The whole sequence is kept as well as the last state, so a preview that ran and stopped
        // again still shows as true, false.
        previewShows.push_back(running);
    }

    ConsoleOutput* Console() override { return &consoleLines; }
    // Returns at once with no text, so a test never blocks on typed input.
    QString AskForLine() override { return {}; }
    void EndLineInput() override {}
    void ShowError(const QString& message) override { errors.append(message); }
    void ShowWindow() override { shown = true; }
    void CloseWindow() override {
        ++closeRequests;
        // A refused close leaves shown and closed as they were; only closeRequests tells that it
        // was asked for.
        if (FApp.MayClose()) {
            shown = false;
            closed = true;
        }
    }
    void ShowLocation(const QString& latitude, const QString& longitude) override {
        location = latitude + QLatin1Char('|') + longitude;
    }

    QRect frame{0, 0, 556, 345};
    bool knowsPosition = true;
    bool shown = false;
    bool tray = false;
    QString title;
    std::array<int, 3> positions{66, 85, 15};  // the designed positions: current, upper, lower
    int step = 0;
    bool trackbarsEnabled = false;
    int intervalItem = -1;
    // An int although the option is a std::uint8_t: -1 lies outside 0 to 255 and so means that
    // ShowSettings has not run yet.
    int batteryOption = -1;
    bool manualLocation = false;
    int displayInfoCalls = 0;
    int chartUpdates = 0;
    std::vector<TDisplayRow> displays;
    bool console = false;
    bool pause = false;
    bool game = false;
    bool previewing = false;
    std::vector<bool> previewShows;
    TConsoleLines consoleLines;
    QStringList errors;
    int closeRequests = 0;
    bool closed = false;
    QString location;

private:
    TDaylume& FApp;
};
