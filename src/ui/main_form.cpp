#include "ui/main_form.h"

#include "core/paths.h"
#include "core/settings.h"
#include "core/translation.h"
#include "curve/limit_controls.h"
#include "display/sys_display.h"
#include "platform/sleep_watcher.h"
#include "scripting/python_host.h"
#include "taskbar/taskbar_state.h"
#include "taskbar/win7_taskbar.h"
#include "ui/application.h"
#include "ui/curve_chart.h"
#include "ui/info_display.h"
#include "ui/resource_icons.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDBusConnection>
#include <QEventLoop>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHelpEvent>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include <algorithm>

// A trackbar of the window as the limit controls see it. Setting a position that changes it runs
// the change handler at once, nested, as a user's move does.
class TSliderTrackbar final : public Trackbar {
public:
    explicit TSliderTrackbar(QSlider* slider) : FSlider(slider) {}
    int Position() const override { return FSlider->value(); }
    void SetPosition(int value) override { FSlider->setValue(std::clamp(value, 0, 100)); }

private:
    QSlider* FSlider;
};

// The two location queries the limit controls start, run through the window so that the display
// is refreshed afterwards.
class TFormQueries final : public LimitQueries {
public:
    explicit TFormQueries(TMainForm& form) : FForm(form) {}
    void QueryInfo() override { FForm.QueryInfo(QString()); }
    void QueryInfoLocal() override { FForm.QueryInfoLocal(); }

private:
    TMainForm& FForm;
};

namespace {

// The console page's memo as the interpreter's output: the oldest line goes once it holds 1000.
class TMemoOutput final : public ConsoleOutput {
public:
    explicit TMemoOutput(QPlainTextEdit* memo) : FMemo(memo) {}
    void AddLine(const QString& line) override {
        FMemo->appendPlainText(line);
        FMemo->ensureCursorVisible();
    }

private:
    QPlainTextEdit* FMemo;
};

constexpr int kClientWidth = 540;
constexpr int kClientHeight = 306;

QSlider* MakeTrackbar(QWidget* parent, const QRect& geometry, const char* hint, int position) {
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setGeometry(geometry);
    slider->setRange(0, 100);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setTickInterval(5);
    slider->setSingleStep(5);
    slider->setValue(position);
    if (hint != nullptr) {
        slider->setToolTip(Translate(hint));
    }
    // The position follows the thumb in a tool tip while it is dragged.
    QObject::connect(slider, &QSlider::sliderMoved, slider, [slider](int value) {
        const QPoint above = slider->mapToGlobal(QPoint(slider->width() * value / 100, -slider->height()));
        QToolTip::showText(above, QString::number(value), slider);
    });
    return slider;
}

QGroupBox* MakeGroup(QWidget* parent, const char* title, const QRect& geometry) {
    auto* group = new QGroupBox(Translate(title), parent);
    group->setGeometry(geometry);
    return group;
}

QPushButton* MakeToggle(QWidget* parent, const char* text, const char* hint, int left) {
    auto* button = new QPushButton(Translate(text), parent);
    button->setGeometry(left, 4, 96, 28);
    button->setCheckable(true);
    button->setToolTip(Translate(hint));
    return button;
}

}  // namespace

void TChartBox::paintEvent(QPaintEvent*) {
    if (Painter) {
        Painter(*this);
    }
}

TMainForm::TMainForm(const TMainFormContext& context) : FContext(context), FState(*context.State) {
    CreateControls();
    CreateTray();
    timer = new TMinuteTimer(*FContext.SystemTime, this);
    connect(timer, &TMinuteTimer::Tick, this, &TMainForm::timerTimer);
    if (FContext.WatchSleep) {
        new TSleepWatcher(QDBusConnection::systemBus(), *timer, this);
    }
    FQuery = std::make_unique<TLocationQuery>(FContext.Python, FState, *FContext.Proxy);
    FConsoleOutput = std::make_unique<TMemoOutput>(mmoIO);
}

TMainForm::~TMainForm() {
    FormDestroy();
    // The interpreter outlives the window; its code must not reach the window or its state after.
    DetachScriptModule();
    if (FContext.Python != nullptr) {
        FContext.Python->GUIIO().SetOutput(nullptr);
        FContext.Python->GUIIO().SetInputHook({});
    }
}

void TMainForm::CreateControls() {
    setFixedSize(kClientWidth, kClientHeight);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    QFont windowFont = font();
    windowFont.setPixelSize(11);
    setFont(windowFont);
    setWindowIcon(ResourceIcon(QStringLiteral("MAINICON")));

    statusbar = new QStatusBar(this);
    statusbar->setGeometry(0, 287, kClientWidth, 19);
    statusbar->setSizeGripEnabled(false);
    for (int i = 0; i < 4; ++i) {
        statusPanels[i] = new QLabel(statusbar);
        statusbar->addWidget(statusPanels[i], i == 0 ? 1 : 0);
    }

    grpInfo = MakeGroup(this, N_("Infomations"), QRect(8, 8, kClientWidth - 16, 287 - 16));
    pnlInfoMode = new QWidget(grpInfo);
    pnlInfoMode->setGeometry(2, grpInfo->height() - 36 - 2, grpInfo->width() - 4, 36);
    pgInfo = new QStackedWidget(grpInfo);
    pgInfo->setGeometry(2, 16, grpInfo->width() - 4, pnlInfoMode->y() - 16);
    tsAbout = new QWidget;
    tsConsole = new QWidget;
    pgInfo->addWidget(tsAbout);
    pgInfo->addWidget(tsConsole);

    // The "Brightness" group.
    grpBrightness = MakeGroup(tsAbout, N_("Brightness"), QRect(3, 3, 132, 105));
    trackbarBrightCur = MakeTrackbar(grpBrightness, QRect(4, 16, 124, 22), N_("Current Brigntness"), 66);
    trackbarBrightMax = MakeTrackbar(grpBrightness, QRect(4, 45, 124, 22), N_("Maximum Brigntness"), 85);
    trackbarBrightMin = MakeTrackbar(grpBrightness, QRect(4, 73, 124, 22), N_("Minimum Brigntness"), 15);

    // The "Interval" group.
    grpInterval = MakeGroup(tsAbout, N_("Interval"), QRect(3, 114, 132, 50));
    cbbCheckIntervalUnit = new QComboBox(grpInterval);
    cbbCheckIntervalUnit->setGeometry(3, 20, 70, 21);
    cbbCheckIntervalUnit->setToolTip(Translate(N_("Quick Setting Interval of Brightness Auto-Adjust")));
    for (const char* item : {N_("5 Minutes"), N_("10 Minutes"), N_("15 Minutes"), N_("20 Minutes"), N_("30 Minutes"),
                             N_("45 Minutes"), N_("60 Minutes")}) {
        cbbCheckIntervalUnit->addItem(Translate(item));
    }
    cbbCheckIntervalUnit->setCurrentIndex(0);
    btnIntervalPreview = new QToolButton(grpInterval);
    btnIntervalPreview->setGeometry(79, 19, 23, 22);
    btnIntervalPreview->setToolTip(Translate(N_("Preview Effects")));
    btnCheckManual = new QToolButton(grpInterval);
    btnCheckManual->setGeometry(106, 19, 23, 22);
    btnCheckManual->setToolTip(Translate(N_("Re-Calc Brightness Datas")));

    // The "Location" group; the longitude edit stands left of the latitude.
    grpLocation = MakeGroup(tsAbout, N_("Location"), QRect(141, 3, 132, 105));
    chkManualLoc = new QCheckBox(Translate(N_("Manual Location")), grpLocation);
    chkManualLoc->setGeometry(4, 20, 124, 17);
    edLocationLon = new QLineEdit(grpLocation);
    edLocationLon->setGeometry(4, 44, 60, 21);
    edLocationLon->setToolTip(Translate(N_("Longtitude")));
    edLocationLat = new QLineEdit(grpLocation);
    edLocationLat->setGeometry(66, 44, 60, 21);
    edLocationLat->setToolTip(Translate(N_("Latitude")));
    btnCalcSun = new QPushButton(Translate(N_("Calc Sunrise/Sunset")), grpLocation);
    btnCalcSun->setGeometry(4, 71, 124, 25);
    btnCalcSun->setToolTip(Translate(N_("Re-Calc Brightness Datas with inputed location.")));

    // The gamma group stays hidden: the gamma is not the user's to change.
    grpTest = MakeGroup(tsAbout, N_("Gamma Adjust"), QRect(141, 114, 132, 50));
    trackbarGamma = MakeTrackbar(grpTest, QRect(3, 17, 126, 30), nullptr, 22);
    trackbarGamma->setRange(2, 44);
    trackbarGamma->setPageStep(1);
    trackbarGamma->setTickInterval(2);
    trackbarGamma->setValue(22);
    connect(trackbarGamma, &QSlider::valueChanged, this, &TMainForm::trackbarGammaChange);

    pnlChart = new QWidget(tsAbout);
    pnlChart->setGeometry(280, 3, 225, 161);
    pnlChart->setAutoFillBackground(true);
    pbChart = new TChartBox(pnlChart);
    pbChart->setGeometry(2, 2, pnlChart->width() - 4, pnlChart->height() - 4);
    pbChart->setToolTip(Translate(N_("Brightness Curve Chart")));
    pbChart->Painter = [this](QWidget& box) { pbChartPaint(box); };

    grpBattery = MakeGroup(tsAbout, N_("Battery Option"), QRect(3, 167, 271, 36));
    grpBatteryItems[0] = new QRadioButton(Translate(N_("Min")), grpBattery);
    grpBatteryItems[0]->setGeometry(8, 15, 120, 17);
    grpBatteryItems[1] = new QRadioButton(Translate(N_("1/2")), grpBattery);
    grpBatteryItems[1]->setGeometry(140, 15, 120, 17);
    grpBatteryItems[0]->setChecked(true);

    // The console page.
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    edSimpleScript = new QLineEdit(tsConsole);
    edSimpleScript->setGeometry(0, 0, pgInfo->width(), 22);
    fixed.setPixelSize(11);
    edSimpleScript->setFont(fixed);
    edSimpleScript->installEventFilter(this);
    mmoIO = new QPlainTextEdit(tsConsole);
    mmoIO->setGeometry(0, 22, pgInfo->width(), pgInfo->height() - 22);
    fixed.setPixelSize(12);
    mmoIO->setFont(fixed);
    mmoIO->setReadOnly(true);
    mmoIO->setMaximumBlockCount(TConsoleLines::MaxLines);
    mmoIO->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    mmoIO->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmoIO->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    // The mode buttons.
    btnConsoleInfo = MakeToggle(pnlInfoMode, N_("Console"), N_("Console Out Infomation"), 16);
    btnPauseMode = MakeToggle(pnlInfoMode, N_("Pause"), N_("Paused Auto-Adjust Brightness"), 147);
    btnGameMode = MakeToggle(pnlInfoMode, N_("Game Mode"),
                             N_("When Running Game/Video, the Brightness is set to up-limit."), 277);
    btnExit = new QPushButton(Translate(N_("Exit")), pnlInfoMode);
    btnExit->setGeometry(408, 4, 96, 28);

    for (QWidget* hinted : {static_cast<QWidget*>(trackbarBrightCur), static_cast<QWidget*>(trackbarBrightMax),
                            static_cast<QWidget*>(trackbarBrightMin), static_cast<QWidget*>(pbChart)}) {
        hinted->installEventFilter(this);
    }

    connect(btnCheckManual, &QToolButton::clicked, this, &TMainForm::btnCheckManualClick);
    connect(btnIntervalPreview, &QToolButton::clicked, this, &TMainForm::btnIntervalPreviewClick);
    connect(chkManualLoc, &QCheckBox::clicked, this, &TMainForm::chkManualLocClick);
    connect(btnCalcSun, &QPushButton::clicked, this, &TMainForm::btnCalcSunClick);
    for (QRadioButton* item : grpBatteryItems) {
        connect(item, &QRadioButton::clicked, this, &TMainForm::grpBatteryClick);
    }
    connect(btnConsoleInfo, &QPushButton::clicked, this, &TMainForm::btnConsoleInfoClick);
    connect(btnPauseMode, &QPushButton::clicked, this, &TMainForm::btnPauseModeClick);
    connect(btnGameMode, &QPushButton::clicked, this, &TMainForm::btnGameModeClick);
    connect(btnExit, &QPushButton::clicked, this, &TMainForm::btnExitClick);
}

void TMainForm::CreateTray() {
    pmTray = new QMenu(this);
    miShowWindow = pmTray->addAction(Translate(N_("Show Window")), this, &TMainForm::miShowWindowClick);
    pmTray->setDefaultAction(miShowWindow);
    pmTray->addSeparator();
    miConsoleInfo = pmTray->addAction(Translate(N_("Console Info")), this, &TMainForm::miConsoleInfoClick);
    miConsoleInfo->setCheckable(true);
    pmTray->addSeparator();
    miPauseMode = pmTray->addAction(Translate(N_("Pause Mode")), this, &TMainForm::miPauseModeClick);
    miPauseMode->setCheckable(true);
    miGameMode = pmTray->addAction(Translate(N_("Game Mode")), this, &TMainForm::miGameModeClick);
    miGameMode->setCheckable(true);
    pmTray->addSeparator();
    miExit = pmTray->addAction(Translate(N_("Exit")), this, &TMainForm::miExitClick);

    trayIcon = new QSystemTrayIcon(this);
    trayIcon->setContextMenu(pmTray);
    connect(trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Desktops differ: some report a double click, others only a click on the icon.
        if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger) {
            trayIconDblClick();
        }
    });
}

void TMainForm::FormCreate() {
    try {
        if (FState.TaskBar == nullptr) {
            TTaskbarWindow window{ResourceIcon(QStringLiteral("MAINICON")),
                                  [this](const QIcon& icon) { setWindowIcon(icon); }};
            std::unique_ptr<TaskbarList> list;
            if (FContext.CreateTaskbar) {
                list = FContext.CreateTaskbar(std::move(window));
            }
            if (!list) {
                list = std::make_unique<UnavailableTaskbarList>();
            }
            FTaskBar = std::make_unique<TWin7TaskBar>(this, std::move(list));
            FState.TaskBar = FTaskBar.get();
        }
        if (FState.SysDisplay == nullptr) {
            FSysDisplay = FContext.CreateDisplay();
            FState.SysDisplay = FSysDisplay.get();
        }
        // Paths and translations: the catalogs are bound before the window is built (the program
        // entry does it), so the window's texts are already the user's language here.
        FState.AppName = AppNameFromExecutable(FContext.ExecutablePath);
        FState.IniFileName = IniFileNameFor(FContext.ExecutablePath, FState.AppName, FContext.Environment);
        ReadSettings(FState.IniFileName, FState);
        UISetting();
        if (!FState.Started) {
            StartSequence();
        }
    } catch (const std::exception& error) {
        ShowErrorBox(QString::fromUtf8(error.what()), FState.AppTitle);
    }
}

void TMainForm::StartSequence() {
    if (FState.SysDisplay == nullptr) {
        // Creation failed before the display component existed; there is nothing to drive.
        return;
    }
    if (FContext.Python != nullptr) {
        FContext.Python->GUIIO().SetInputHook([this] { return AskForLine(); });
    }
    SetupScriptModule(FContext.Python, FState, this, FConsoleOutput.get());
    FCycle = std::make_unique<TAdjustmentCycle>(FState, *FState.SysDisplay, *this, *FContext.SystemTime);
    QueryInfo(QString());
    FCycle->CheckState(true);
    timer->SetEnabled(true);
    FState.Started = true;
}

void TMainForm::FormShow() {
    if (!FState.Started) {
        try {
            StartSequence();
        } catch (const std::exception& error) {
            ShowErrorBox(QString::fromUtf8(error.what()), FState.AppTitle);
        }
    }
}

void TMainForm::FormDestroy() {
    if (FDestroyed) {
        return;
    }
    FDestroyed = true;
    timer->SetEnabled(false);
    FState.TaskBar = nullptr;
    FTaskBar.reset();
    FLimits.reset();
    FCycle.reset();
    // Puts back the gamma ramp and the brightness found at start.
    FState.SysDisplay = nullptr;
    FSysDisplay.reset();
    const QRect frame = frameGeometry();
    FState.WindowLeft = frame.x();
    FState.WindowTop = frame.y();
    FState.WindowWidth = frame.width();
    FState.WindowHeight = frame.height();
    try {
        WriteSettings(FState.IniFileName, FState);
    } catch (const ESettingsError& error) {
        ShowErrorBox(error.Message(), FState.AppTitle);
    }
}

void TMainForm::UISetting() {
    move(FState.WindowLeft, FState.WindowTop);
    FState.PauseMode = false;
    FState.GameMode = false;
    FState.AppTitle = Translate("Daylume with you location Sunrise/Sunset Time");
    QApplication::setApplicationDisplayName(FState.AppTitle);
    setWindowTitle(FState.AppTitle);
    timer->SetEnabled(false);

    TSysDisplay& display = *FState.SysDisplay;
    display.SetLogEnabled(false);
    display.SetBrightnessMin(FState.BrightnessMin);
    display.SetBrightnessMax(FState.BrightnessMax);
    display.SetBrightnessNor(FState.BrightnessNor);

    FCurTrackbar = std::make_unique<TSliderTrackbar>(trackbarBrightCur);
    FMaxTrackbar = std::make_unique<TSliderTrackbar>(trackbarBrightMax);
    FMinTrackbar = std::make_unique<TSliderTrackbar>(trackbarBrightMin);
    FLimitQueries = std::make_unique<TFormQueries>(*this);
    FLimits =
        std::make_unique<TLimitControls>(FState, display, *FCurTrackbar, *FMaxTrackbar, *FMinTrackbar, *FLimitQueries);
    if (display.LevelsCount() > 0) {
        const int step = TrackbarStep(display.LevelsCount());
        for (QSlider* slider : {trackbarBrightCur, trackbarBrightMin, trackbarBrightMax}) {
            slider->setRange(0, 100);
            slider->setSingleStep(step);
            slider->setTickInterval(step);
            slider->setPageStep(step);
        }
        // The change handlers are connected first, so setting the positions runs them as a
        // user's move would. After the way out has begun, the controls have nothing to steer.
        connect(trackbarBrightCur, &QSlider::valueChanged, this, [this] {
            if (FLimits) {
                FLimits->trackbarBrightCurChange();
            }
        });
        connect(trackbarBrightMax, &QSlider::valueChanged, this, [this] {
            if (FLimits) {
                FLimits->trackbarBrightMaxChange();
            }
        });
        connect(trackbarBrightMin, &QSlider::valueChanged, this, [this] {
            if (FLimits) {
                FLimits->trackbarBrightMinChange();
            }
        });
        trackbarBrightCur->setValue(display.ACBrightness());
        trackbarBrightMin->setValue(FState.BrightnessMin);
        trackbarBrightMax->setValue(FState.BrightnessMax);
        for (QSlider* slider : {trackbarBrightCur, trackbarBrightMin, trackbarBrightMax}) {
            slider->setEnabled(true);
        }
    } else {
        // A panel that reports no levels cannot be set by hand. The trackbars show 0 without
        // running their handlers, so the limits the user chose survive this run.
        for (QSlider* slider : {trackbarBrightCur, trackbarBrightMin, trackbarBrightMax}) {
            const QSignalBlocker blocker(slider);
            slider->setValue(0);
            slider->setEnabled(false);
        }
    }
    connect(cbbCheckIntervalUnit, &QComboBox::activated, this, [this](int index) {
        if (FLimits) {
            FLimits->cbbCheckIntervalUnitChange(index);
        }
    });

    chkManualLocClick();
    edLocationLat->setAlignment(Qt::AlignCenter);
    edLocationLon->setAlignment(Qt::AlignCenter);
    cbbCheckIntervalUnit->setCurrentIndex(IntervalIndexFor(FState.CheckInterval));
    grpBatteryItems[FState.BatteryOption == 1 ? 1 : 0]->setChecked(true);
    if (FState.BatteryOption > 1) {
        // No entry is selected for an option the window does not know.
        grpBatteryItems[0]->setAutoExclusive(false);
        grpBatteryItems[0]->setChecked(false);
        grpBatteryItems[0]->setAutoExclusive(true);
    }
    pgInfo->setCurrentWidget(tsAbout);

    trayIcon->setToolTip(Translate(FState.AppTitle.toUtf8().constData()));
    trayIcon->setIcon(ResourceIcon(QStringLiteral("MAINICON")));
    trayIcon->setVisible(true);

    btnIntervalPreview->setIcon(ResourceIcon(QStringLiteral("Preview")));
    btnCheckManual->setIcon(ResourceIcon(QStringLiteral("Reload")));
    btnConsoleInfo->setIcon(ResourceIcon(QStringLiteral("ConsoleView")));
    btnPauseMode->setIcon(ResourceIcon(QStringLiteral("PauseMode")));
    btnGameMode->setIcon(ResourceIcon(QStringLiteral("GameMode")));
    btnExit->setIcon(ResourceIcon(QStringLiteral("Exit")));
    miShowWindow->setIcon(ResourceIcon(QStringLiteral("ShowWindow")));
    miConsoleInfo->setIcon(ResourceIcon(QStringLiteral("ConsoleView")));
    miPauseMode->setIcon(ResourceIcon(QStringLiteral("PauseMode")));
    miGameMode->setIcon(ResourceIcon(QStringLiteral("GameMode")));
    miExit->setIcon(ResourceIcon(QStringLiteral("Exit")));

    grpTest->setVisible(false);
    DisplayInfo();
}

void TMainForm::FormResize() {
    const int widths[4] = {0, 96, 96, 256};
    for (int i = 1; i < 4; ++i) {
        statusPanels[i]->setFixedWidth(widths[i]);
    }
    statusPanels[0]->setFixedWidth(std::max(0, statusbar->contentsRect().width() - widths[1] - widths[2] - widths[3]));
}

void TMainForm::SetBrightCurPosition(int position) {
    trackbarBrightCur->setValue(std::clamp(position, 0, 100));
}

void TMainForm::DisplayInfo() {
    const TInfoTexts texts = InfoTexts(FState.Geo);
    statusPanels[1]->setText(texts.Longitude);
    statusPanels[2]->setText(texts.Latitude);
    statusPanels[3]->setText(texts.Location);
    statusbar->setToolTip(texts.StatusHint);
    edLocationLat->setText(texts.LatEdit);
    edLocationLon->setText(texts.LonEdit);
    if (!isMinimized()) {
        pbChart->repaint();
    }
}

void TMainForm::QueryInfo(const QString& kwargs) {
    FQuery->QueryInfo(kwargs);
    DisplayInfo();
}

void TMainForm::QueryInfoLocal() {
    FQuery->QueryInfoLocal();
    DisplayInfo();
}

void TMainForm::ShowLocation(const QString& latitude, const QString& longitude) {
    edLocationLat->setText(latitude);
    edLocationLon->setText(longitude);
}

void TMainForm::btnCheckManualClick() {
    QueryInfo(QString());
}

void TMainForm::grpBatteryClick() {
    FState.BatteryOption = grpBatteryItems[1]->isChecked() ? 1 : 0;
}

void TMainForm::chkManualLocClick() {
    const bool manual = chkManualLoc->isChecked();
    edLocationLat->setEnabled(manual);
    edLocationLon->setEnabled(manual);
    btnCalcSun->setEnabled(manual);
}

void TMainForm::btnCalcSunClick() {
    FQuery->CalcSun(edLocationLat->text(), edLocationLon->text());
    DisplayInfo();
}

void TMainForm::btnConsoleInfoClick() {
    pgInfo->setCurrentWidget(btnConsoleInfo->isChecked() ? tsConsole : tsAbout);
    miConsoleInfo->setChecked(btnConsoleInfo->isChecked());
}

void TMainForm::btnPauseModeClick() {
    FState.PauseMode = btnPauseMode->isChecked();
    miPauseMode->setChecked(FState.PauseMode);
    pbChart->update();
}

void TMainForm::btnGameModeClick() {
    TSysDisplay* display = FState.SysDisplay;
    if (btnGameMode->isChecked()) {
        FState.GameMode = true;
        if (display != nullptr) {
            display->SetBrightnessNor(display->ACBrightness());
            display->SetACBrightness(display->BrightnessMax());
        }
    } else {
        FState.GameMode = false;
        if (display != nullptr) {
            display->SetACBrightness(display->BrightnessNor());
        }
    }
    miGameMode->setChecked(btnGameMode->isChecked());
    pbChart->update();
}

void TMainForm::btnExitClick() {
    close();
}

void TMainForm::btnIntervalPreviewClick() {
    statusPanels[0]->setText(Translate("Previewing..."));
    setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    BeginBusy();
    if (TSysDisplay* display = FState.SysDisplay) {
        const std::uint8_t saved = display->ACBrightness();
        // Fast motion from the tenth slot on. Each step waits in a loop of its own, so that the
        // window repaints and the tray, the timer and the thumb buttons keep working; the curve
        // may be replaced meanwhile, so its length is looked at afresh each step.
        for (std::size_t i = 9; i < FState.CurveValues.size(); ++i) {
            display->SetACBrightness(FState.CurveValues[i]);
            QEventLoop wait;
            QTimer::singleShot(PreviewStepMSecs, &wait, &QEventLoop::quit);
            wait.exec();
        }
        display->SetACBrightness(saved);
    }
    QApplication::restoreOverrideCursor();
    setEnabled(true);
    statusPanels[0]->clear();
    EndBusy();
}

void TMainForm::pbChartPaint(QWidget& box) {
    QPainter painter(&box);
    DrawCurveChart(painter, QSizeF(box.size()), FState);
    painter.end();
    if (FState.TaskBar != nullptr) {
        ::UpdateTaskbarState(FState.TaskBar, this, FState, &ResourceIcon);
        ::AddThumbButtons(FState.TaskBar, this,
                          {isVisible(),
                           {btnConsoleInfo->text(), btnPauseMode->text(), btnGameMode->text(), btnExit->text()},
                           [](const QString& name) { return ResourcePixmap(name, 16).toImage(); },
                           [this](int index) { ThumbButtonClick(index); }});
    }
}

void TMainForm::trackbarGammaChange() {
    // The group is hidden; its trackbar tints the screen with a fixed warm colour and gamma.
    if (FState.SysDisplay != nullptr) {
        SetColorGamma(FState.SysDisplay->GammaDevice(), 0xFFB96E, 22);
    }
}

void TMainForm::miShowWindowClick() {
    trayIconDblClick();
}

void TMainForm::miConsoleInfoClick() {
    btnConsoleInfo->setChecked(!btnConsoleInfo->isChecked());
    btnConsoleInfoClick();
}

void TMainForm::miPauseModeClick() {
    btnPauseMode->setChecked(!btnPauseMode->isChecked());
    btnPauseModeClick();
}

void TMainForm::miGameModeClick() {
    btnGameMode->setChecked(!btnGameMode->isChecked());
    btnGameModeClick();
}

void TMainForm::miExitClick() {
    btnExitClick();
}

void TMainForm::trayIconDblClick() {
    setVisible(true);
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    showNormal();
    raise();
    activateWindow();
}

void TMainForm::timerTimer() {
    if (FCycle) {
        FCycle->CheckState(false);
    }
}

void TMainForm::edSimpleScriptKeyUp(int key) {
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && FContext.Python != nullptr) {
        FContext.Python->Run(edSimpleScript->text());
    }
}

void TMainForm::ThumbButtonClick(int index) {
    switch (index) {
        case 0:
            miConsoleInfoClick();
            break;
        case 1:
            miPauseModeClick();
            break;
        case 2:
            miGameModeClick();
            break;
        case 3:
            miExitClick();
            break;
        default:
            break;
    }
}

void TMainForm::BeginBusy() {
    ++FBusy;
}

void TMainForm::EndBusy() {
    if (--FBusy == 0 && FCloseRequested) {
        FCloseRequested = false;
        QTimer::singleShot(0, this, &QWidget::close);
    }
}

QString TMainForm::AskForLine() {
    BeginBusy();
    bool ok = false;
    const QString text = QInputDialog::getText(this, Translate("Query from Python"), Translate("Enter text"),
                                               QLineEdit::Normal, QString(), &ok);
    EndBusy();
    return ok ? text : QString();
}

QString TMainForm::HintFor(QWidget* control) const {
    if (auto* slider = qobject_cast<QSlider*>(control)) {
        return TrackbarHint(slider->toolTip(), slider->value());
    }
    if (control == pbChart) {
        const int brightness = FState.SysDisplay != nullptr ? FState.SysDisplay->ACBrightness() : 0;
        return ChartHint(pbChart->toolTip(), FContext.SystemTime->Now().time(), brightness, FState);
    }
    return control->toolTip();
}

void TMainForm::closeEvent(QCloseEvent* event) {
    if (FBusy > 0) {
        // An input box or the preview is running its own loop inside a handler: finish that first.
        FCloseRequested = true;
        event->ignore();
        return;
    }
    event->accept();
    QCoreApplication::quit();
}

void TMainForm::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized() && QSystemTrayIcon::isSystemTrayAvailable()) {
        // Into the tray. Without a tray the window stays minimised normally, or the user could
        // never get it back.
        QTimer::singleShot(0, this, &QWidget::hide);
    }
}

void TMainForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FormShow();
}

void TMainForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FormResize();
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* control = qobject_cast<QWidget*>(watched);
        if (control != nullptr) {
            const auto* help = static_cast<QHelpEvent*>(event);
            QToolTip::showText(help->globalPos(), HintFor(control), control);
            return true;
        }
    }
    if (watched == edSimpleScript && event->type() == QEvent::KeyRelease) {
        edSimpleScriptKeyUp(static_cast<QKeyEvent*>(event)->key());
    }
    return QWidget::eventFilter(watched, event);
}
