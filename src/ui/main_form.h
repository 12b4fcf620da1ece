#pragma once

#include "app/daylume_view.h"

#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

class TBrightnessTrackbars;
class TConsolePage;
class TDaylume;
class TStatusBar;
class TTray;

namespace Ui {
class TMainForm;
}

// The program's only window: the brightness trackbars, the interval list, the location entry, the
// chart, the battery option and the mode buttons, the console page, the status bar and the tray
// icon with its menu. Its layout is main_form.ui; the controls keep their names there, which is
// how tests find them. The window only shows: every handler, named after its control, forwards to
// TDaylume.
class TMainForm final : public QWidget, public DaylumeView {
    Q_OBJECT

public:
    // Builds the window and makes it app's view.
    explicit TMainForm(TDaylume& app);
    // Ends the program's way out (if main has not) while the window still exists.
    ~TMainForm() override;

    // DaylumeView
    void MoveTo(int left, int top) override;
    QRect FrameGeometry() const override;
    bool KnowsPosition() const override;
    bool HasTray() const override;
    void SetTitle(const QString& title) override;
    void SetWindowIcon(const QIcon& icon) override;
    int TrackbarPosition(TTrackbar trackbar) const override;
    void SetTrackbarPosition(TTrackbar trackbar, int position) override;
    void EnableTrackbars(int step) override;
    void DisableTrackbars() override;
    void ShowSettings(int intervalItem, std::uint8_t batteryOption, bool manualLocation) override;
    void DisplayInfo() override;
    void UpdateChart() override;
    void ShowModes(bool console, bool pause, bool game) override;
    void ShowPreview(bool running) override;
    ConsoleOutput* Console() override;
    QString AskForLine() override;
    void EndLineInput() override;
    void ShowError(const QString& message) override;
    void ShowWindow() override;
    void CloseWindow() override;
    void ShowLocation(const QString& latitude, const QString& longitude) override;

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
    void miShowWindowClick();
    void miConsoleInfoClick();
    void miPauseModeClick();
    void miGameModeClick();
    void miExitClick();
    void trayIconDblClick();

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
    // The status bar's first panel and the tray's hint: what the program has to say about the
    // panel, under the title in the hint.
    void ShowPanelNotice();
    // The location entry takes input while "Manual Location" is ticked.
    void EnableLocationEntry();

    TDaylume& FApp;
    std::unique_ptr<Ui::TMainForm> FUi;
    std::unique_ptr<TBrightnessTrackbars> FTrackbars;
    std::unique_ptr<TStatusBar> FStatusBar;
    TTray* FTray = nullptr;
    TConsolePage* FConsolePage = nullptr;
    QString FTrayTitle;
    // The close under way was asked for by the program (Exit, a signal, the session's end), not by
    // the compositor's close box.
    bool FEndAsked = false;
};
