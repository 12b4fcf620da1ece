#pragma once

#include "core/adjustment_cycle.h"
#include "core/app_state.h"
#include "core/clock.h"
#include "core/minute_timer.h"
#include "scripting/console_io.h"
#include "scripting/location_query.h"
#include "scripting/script_functions.h"
#include "taskbar/session_bus_taskbar_list.h"
#include "taskbar/taskbar_list.h"

#include <QAction>
#include <QProcessEnvironment>
#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QStackedWidget;
class QStatusBar;
class QSystemTrayIcon;
class QToolButton;
class TLimitControls;
class TFormQueries;
class TSliderTrackbar;
class TSysDisplay;
class TWin7TaskBar;

// What the window needs from the rest of the program; tests hand it fakes.
struct TMainFormContext {
    TAppState* State = nullptr;
    TPython* Python = nullptr;  // may be nullptr: no scripts, no queries
    std::function<std::unique_ptr<TSysDisplay>()> CreateDisplay;
    const ::Clock* SystemTime = nullptr;
    ProxySource* Proxy = nullptr;
    QString ExecutablePath;
    QProcessEnvironment Environment;
    bool WatchSleep = true;  // follow logind's wake-ups on the system bus
    // The taskbar button's backend, given the window's icon and icon setter; nullptr: none.
    std::function<std::unique_ptr<TaskbarList>(TTaskbarWindow)> CreateTaskbar;
};

// The paint box of the curve chart. The chart is drawn by whoever sets Painter.
class TChartBox final : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;
    std::function<void(QWidget&)> Painter;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The program's only window: the brightness trackbars, the interval list, the location entry, the
// chart, the battery option and the mode buttons, the console page, the status bar and the tray
// icon with its menu. Handlers carry the names of the controls they belong to.
class TMainForm final : public QWidget, public CycleWindow, public ScriptLocationView {
    Q_OBJECT

public:
    explicit TMainForm(const TMainFormContext& context);
    ~TMainForm() override;

    // Creation: display component, paths and translations, settings, window set-up, start sequence.
    void FormCreate();
    // Runs the start sequence if creation did not complete it.
    void FormShow();
    // The way out: the display component puts back the panel, the placement is kept and the
    // settings are written. Runs once; a settings error is shown in an error box.
    void FormDestroy();

    void UISetting();
    void FormResize();

    // CycleWindow
    void SetBrightCurPosition(int position) override;
    void DisplayInfo() override;
    void QueryInfo(const QString& kwargs) override;
    void QueryInfoLocal();
    // ScriptLocationView
    void ShowLocation(const QString& latitude, const QString& longitude) override;

    // Handlers.
    void btnCheckManualClick();
    void grpBatteryClick();
    void chkManualLocClick();
    void btnCalcSunClick();
    void btnConsoleInfoClick();
    void btnPauseModeClick();
    void btnGameModeClick();
    void btnExitClick();
    // Plays the curve from its tenth slot on, one slot every PreviewStepMSecs, then puts back the
    // panel's brightness. Returns when the play is over.
    void btnIntervalPreviewClick();
    // Draws the chart, then brings the taskbar button up to date.
    void pbChartPaint(QWidget& box);
    static constexpr int PreviewStepMSecs = 125;
    void trackbarGammaChange();
    void miShowWindowClick();
    void miConsoleInfoClick();
    void miPauseModeClick();
    void miGameModeClick();
    void miExitClick();
    void trayIconDblClick();
    void timerTimer();
    void edSimpleScriptKeyUp(int key);
    // The taskbar's thumb buttons: 0 console, 1 pause, 2 game, 3 exit; others do nothing.
    void ThumbButtonClick(int index);

    // While an operation processes events in its middle (the console's input box, the curve
    // preview), a close is put off until it returns.
    void BeginBusy();
    void EndBusy();

    // The hint the window shows for a control (trackbars and the chart show live values).
    QString HintFor(QWidget* control) const;

    // Controls, by their names.
    QStatusBar* statusbar = nullptr;
    QLabel* statusPanels[4] = {};
    QGroupBox* grpInfo = nullptr;
    QStackedWidget* pgInfo = nullptr;
    QWidget* tsAbout = nullptr;
    QWidget* tsConsole = nullptr;
    QGroupBox* grpBrightness = nullptr;
    QSlider* trackbarBrightCur = nullptr;
    QSlider* trackbarBrightMax = nullptr;
    QSlider* trackbarBrightMin = nullptr;
    QGroupBox* grpInterval = nullptr;
    QComboBox* cbbCheckIntervalUnit = nullptr;
    QToolButton* btnIntervalPreview = nullptr;
    QToolButton* btnCheckManual = nullptr;
    QGroupBox* grpLocation = nullptr;
    QCheckBox* chkManualLoc = nullptr;
    QLineEdit* edLocationLon = nullptr;
    QLineEdit* edLocationLat = nullptr;
    QPushButton* btnCalcSun = nullptr;
    QGroupBox* grpTest = nullptr;
    QSlider* trackbarGamma = nullptr;
    QWidget* pnlChart = nullptr;
    TChartBox* pbChart = nullptr;
    QGroupBox* grpBattery = nullptr;
    QRadioButton* grpBatteryItems[2] = {};
    QLineEdit* edSimpleScript = nullptr;
    QPlainTextEdit* mmoIO = nullptr;
    QWidget* pnlInfoMode = nullptr;
    QPushButton* btnConsoleInfo = nullptr;
    QPushButton* btnPauseMode = nullptr;
    QPushButton* btnGameMode = nullptr;
    QPushButton* btnExit = nullptr;
    QSystemTrayIcon* trayIcon = nullptr;
    QMenu* pmTray = nullptr;
    QAction* miShowWindow = nullptr;
    QAction* miConsoleInfo = nullptr;
    QAction* miPauseMode = nullptr;
    QAction* miGameMode = nullptr;
    QAction* miExit = nullptr;
    TMinuteTimer* timer = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void CreateTray();
    void StartSequence();
    QString AskForLine();

    TMainFormContext FContext;
    TAppState& FState;
    std::unique_ptr<TWin7TaskBar> FTaskBar;
    std::unique_ptr<TSysDisplay> FSysDisplay;
    std::unique_ptr<TLocationQuery> FQuery;
    std::unique_ptr<TAdjustmentCycle> FCycle;
    std::unique_ptr<TSliderTrackbar> FCurTrackbar;
    std::unique_ptr<TSliderTrackbar> FMaxTrackbar;
    std::unique_ptr<TSliderTrackbar> FMinTrackbar;
    std::unique_ptr<TFormQueries> FLimitQueries;
    std::unique_ptr<TLimitControls> FLimits;
    std::unique_ptr<ConsoleOutput> FConsoleOutput;
    bool FDestroyed = false;
    int FBusy = 0;
    bool FCloseRequested = false;
};
