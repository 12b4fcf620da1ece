#pragma once

#include "app/daylume_view.h"

#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

class TBrightnessTrackbars;
class TConsolePage;
class TDisplaysGroup;
class TDaylume;
class TStatusBar;
class TTray;

namespace Ui {
class TMainForm;
}

// The program's window: the brightness trackbars, the interval list, the location entry, the
// chart, the battery option and the mode buttons, the console page and the status bar. Its layout
// is main_form.ui; the controls keep their names there, which is how tests find them. The window
// only shows: every handler, named after its control, forwards to TDaylume. TWindowHost makes it
// when it is first needed and passes on to it what the program shows (see DaylumeView for what
// each of the showing operations below does).
class TMainForm final : public QWidget {
    Q_OBJECT

public:
    using TTrackbar = DaylumeView::TTrackbar;

    // tray: the icon the window hides in, which outlives the window.
    TMainForm(TDaylume& app, const TTray& tray);
    ~TMainForm() override;

    void MoveTo(int left, int top);
    void SetTitle(const QString& title);
    int TrackbarPosition(TTrackbar trackbar) const;
    void SetTrackbarPosition(TTrackbar trackbar, int position);
    void EnableTrackbars(int step);
    void DisableTrackbars();
    void ShowSettings(int intervalItem, std::uint8_t batteryOption, bool manualLocation);
    void DisplayInfo();
    void UpdateChart();
    // The displays group: shown only where a monitor joins the panel.
    void ShowDisplays(const std::vector<TDisplayRow>& rows);
    void ShowModes(bool console, bool pause, bool game);
    void ShowPreview(bool running);
    // The console page's memo.
    ConsoleOutput* Console();
    QString AskForLine();
    void EndLineInput();
    void ShowWindow();
    void CloseWindow();
    void ShowLocation(const QString& latitude, const QString& longitude);

    // Handlers.
    void FormResize();
    void btnCheckManualClick();
    void grpBatteryClick();
    void chkManualLocClick();
    void btnCalcSunClick();
    void btnConsoleInfoClick();
    void btnPauseModeClick();
    void btnGameModeClick();
    void btnExitClick();
    void btnIntervalPreviewClick();
    void pbChartPaint(QWidget& box);
    void trackbarGammaChange();

    // The hint the window shows for a control (trackbars and the chart show live values).
    QString HintFor(QWidget* control) const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ConnectHandlers();
    // The status bar's first panel: what the program has to tell the user (see TDaylume::Notice).
    void ShowNotice();
    // The location entry takes input while "Manual Location" is ticked.
    void EnableLocationEntry();

    TDaylume& FApp;
    std::unique_ptr<Ui::TMainForm> FUi;
    std::unique_ptr<TBrightnessTrackbars> FTrackbars;
    std::unique_ptr<TStatusBar> FStatusBar;
    const TTray& FTray;
    TConsolePage* FConsolePage = nullptr;
    TDisplaysGroup* FDisplaysGroup = nullptr;
    // The close under way was asked for by the program (Exit, a signal, the session's end), not by
    // the compositor's close box.
    bool FEndAsked = false;
};
