/*
 * Joins the program object to its main window, in both directions. The constructor builds the
 * widgets and the helpers that look after the trackbars, status bar, console and displays. User
 * actions go to FApp through the connections made in ConnectHandlers, and the program's state
 * comes back through the Show and Display methods, which write it into the widgets. Closing has
 * its own path: CloseWindow marks a wanted end in FEndAsked, and closeEvent uses that mark in
 * choosing between refusing, hiding in the tray and quitting.
 */
#include "ui/main_form.h"

#include "app/daylume.h"
#include "ui/application.h"
#include "ui/brightness_trackbars.h"
#include "ui/console_page.h"
#include "ui/curve_chart.h"
#include "ui/displays_group.h"
#include "ui/form_look.h"
#include "ui/info_display.h"
#include "ui/resource_icons.h"
#include "ui/screen_placement.h"
#include "ui/status_bar.h"
#include "ui/tray.h"
#include "ui/window_log.h"
// The generated set-up code translates through UiTranslate.
#include "ui/form_translation.h"
#include "ui_main_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>

#include <utility>

Q_LOGGING_CATEGORY(lcWindow, "daylume.window")

TMainForm::TMainForm(TDaylume& app, const TTray& tray)
    : FApp(app), FUi(std::make_unique<Ui::TMainForm>()), FTray(tray) {
    FUi->setupUi(this);
    setFixedSize(size());
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // Set before FitIntervalBox, which measures the combo box's text in this font.
    QFont windowFont = font();
    windowFont.setPixelSize(11);
    setFont(windowFont);
    setWindowIcon(ResourceIcon(QStringLiteral("MAINICON")));
    FConsolePage = new TConsolePage(FUi->mmoIO, FUi->edSimpleScript, this,
                                    [this](const QString& line) { FApp.RunConsoleLine(line); });
    FUi->pbChart->Painter = [this](QWidget& box) { pbChartPaint(box); };

    FitIntervalBox(*FUi);
    FTrackbars = std::make_unique<TBrightnessTrackbars>(FUi->trackbarBrightCur, FUi->trackbarBrightMax,
                                                        FUi->trackbarBrightMin, FUi->trackbarGamma);
    FStatusBar = std::make_unique<TStatusBar>(FUi->statusbar);
    FDisplaysGroup = new TDisplaysGroup(FUi->grpDisplays, FUi->cbbDisplays, FUi->spnDisplayOffset,
                                        FUi->chkDisplayFollows, FApp.Displays(), this);
    // The trackbars, buttons and entries are wired last, so nothing set up above calls into FApp
    // through them.
    ConnectHandlers();
}

TMainForm::~TMainForm() = default;

void TMainForm::ConnectHandlers() {
    Ui::TMainForm& ui = *FUi;
    for (QWidget* hinted : {static_cast<QWidget*>(ui.trackbarBrightCur), static_cast<QWidget*>(ui.trackbarBrightMax),
                            static_cast<QWidget*>(ui.trackbarBrightMin), static_cast<QWidget*>(ui.pbChart)}) {
        hinted->installEventFilter(this);
    }

    // A slider's valueChanged also reports positions set by code, while activated and clicked
    // report the user's actions only, so ShowSettings and ShowModes can set the combo box and the
    // buttons without calling back into FApp.
    connect(ui.trackbarBrightCur, &QSlider::valueChanged, &FApp, [this] { FApp.Hand().BrightCurChanged(); });
    connect(ui.trackbarBrightMax, &QSlider::valueChanged, &FApp, [this] { FApp.Hand().BrightMaxChanged(); });
    connect(ui.trackbarBrightMin, &QSlider::valueChanged, &FApp, [this] { FApp.Hand().BrightMinChanged(); });
    connect(ui.trackbarGamma, &QSlider::valueChanged, this, &TMainForm::trackbarGammaChange);
    connect(ui.cbbCheckIntervalUnit, &QComboBox::activated, &FApp,
            [this](int item) { FApp.Hand().IntervalPicked(item); });
    connect(ui.btnCheckManual, &QToolButton::clicked, this, &TMainForm::btnCheckManualClick);
    connect(ui.btnIntervalPreview, &QToolButton::clicked, this, &TMainForm::btnIntervalPreviewClick);
    connect(ui.chkManualLoc, &QCheckBox::clicked, this, &TMainForm::chkManualLocClick);
    connect(ui.btnCalcSun, &QPushButton::clicked, this, &TMainForm::btnCalcSunClick);
    for (QRadioButton* item : {ui.grpBatteryItem0, ui.grpBatteryItem1}) {
        connect(item, &QRadioButton::clicked, this, &TMainForm::grpBatteryClick);
    }
    connect(ui.btnConsoleInfo, &QPushButton::clicked, this, &TMainForm::btnConsoleInfoClick);
    connect(ui.btnPauseMode, &QPushButton::clicked, this, &TMainForm::btnPauseModeClick);
    connect(ui.btnGameMode, &QPushButton::clicked, this, &TMainForm::btnGameModeClick);
    connect(ui.btnExit, &QPushButton::clicked, this, &TMainForm::btnExitClick);
}

void TMainForm::MoveTo(int left, int top) {
    move(PlaceOnNearestScreen({left, top}, frameGeometry().size()));
}

void TMainForm::SetTitle(const QString& title) {
    setWindowTitle(title);
}

int TMainForm::TrackbarPosition(TTrackbar trackbar) const {
    return FTrackbars->Position(trackbar);
}

void TMainForm::SetTrackbarPosition(TTrackbar trackbar, int position) {
    FTrackbars->SetPosition(trackbar, position);
}

void TMainForm::EnableTrackbars(int step) {
    FTrackbars->Enable(step);
}

void TMainForm::DisableTrackbars() {
    FTrackbars->Disable();
}

void TMainForm::ShowSettings(int intervalItem, std::uint8_t batteryOption, bool manualLocation) {
    Ui::TMainForm& ui = *FUi;
    ui.chkManualLoc->setChecked(manualLocation);
    // setChecked does not emit clicked, so chkManualLocClick does not run and the entries are
    // brought into line here.
    EnableLocationEntry();
    ui.edLocationLat->setAlignment(Qt::AlignCenter);
    ui.edLocationLon->setAlignment(Qt::AlignCenter);
    ui.cbbCheckIntervalUnit->setCurrentIndex(intervalItem);
    (batteryOption == 1 ? ui.grpBatteryItem1 : ui.grpBatteryItem0)->setChecked(true);
    // An auto-exclusive button that is checked refuses to be unchecked, so exclusion is lifted for
    // a moment. For option 2, the statement above checks the first button, which clears the
    // second; then the first is cleared too and neither is on.
    if (batteryOption > 1) {
        // No entry is selected for an option the window does not know.
        ui.grpBatteryItem0->setAutoExclusive(false);
        ui.grpBatteryItem0->setChecked(false);
        ui.grpBatteryItem0->setAutoExclusive(true);
    }
    ui.pgInfo->setCurrentWidget(ui.tsAbout);

    SetGlyphs(ui);
    // The gamma group stays hidden: the gamma is not the user's to change.
    ui.grpTest->setVisible(false);
}

void TMainForm::DisplayInfo() {
    const TInfoTexts texts = InfoTexts(FApp.State().Geo);
    FStatusBar->ShowPlace(texts);
    // This runs every minute: an entry is left alone when it already shows the place, or while the
    // user is typing a place into it.
    for (auto [edit, text] :
         {std::pair{FUi->edLocationLat, &texts.LatEdit}, std::pair{FUi->edLocationLon, &texts.LonEdit}}) {
        // setText would move the cursor to the end and clear the modified mark. Text typed but
        // left without focus is replaced by the place in use.
        if (edit->text() != *text && !(edit->hasFocus() && edit->isModified())) {
            edit->setText(*text);
        }
    }
    ShowNotice();
    FUi->pbChart->Refresh(FApp.State(), false);
}

void TMainForm::UpdateChart() {
    FUi->pbChart->Refresh(FApp.State(), true);
}

void TMainForm::ShowDisplays(const std::vector<TDisplayRow>& rows) {
    FDisplaysGroup->Show(rows);
}

void TMainForm::ShowModes(bool console, bool pause, bool game) {
    Ui::TMainForm& ui = *FUi;
    ui.btnConsoleInfo->setChecked(console);
    ui.pgInfo->setCurrentWidget(console ? ui.tsConsole : ui.tsAbout);
    ui.btnPauseMode->setChecked(pause);
    ui.btnGameMode->setChecked(game);
}

// Calls come in pairs: override cursors stack, so each true needs one false, or the wait cursor
// stays. The disabled window takes no input meanwhile.
void TMainForm::ShowPreview(bool running) {
    FStatusBar->ShowPreview(running);
    if (running) {
        setEnabled(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        QApplication::restoreOverrideCursor();
        setEnabled(true);
        ShowNotice();
    }
}

void TMainForm::ShowNotice() {
    FStatusBar->ShowNotice(FApp.Notice());
}

ConsoleOutput* TMainForm::Console() {
    return FConsolePage->Output();
}

QString TMainForm::AskForLine() {
    return FConsolePage->AskForLine();
}

void TMainForm::EndLineInput() {
    FConsolePage->EndLineInput();
}

// Works from the tray as well as from the taskbar: a window hidden by changeEvent can still carry
// its minimised state, which is cleared before the window is raised and asks for the focus.
void TMainForm::ShowWindow() {
    setVisible(true);
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    showNormal();
    raise();
    activateWindow();
}

void TMainForm::CloseWindow() {
    // Set before close(), which calls closeEvent before it returns.
    FEndAsked = true;
    close();
}

// Replaces the entries even while the user types in them, unlike DisplayInfo.
void TMainForm::ShowLocation(const QString& latitude, const QString& longitude) {
    FUi->edLocationLat->setText(latitude);
    FUi->edLocationLon->setText(longitude);
}

void TMainForm::FormResize() {
    FStatusBar->Fit();
}

void TMainForm::btnCheckManualClick() {
    FApp.Reload();
}

void TMainForm::grpBatteryClick() {
    FApp.SetBatteryOption(FUi->grpBatteryItem1->isChecked() ? 1 : 0);
}

void TMainForm::chkManualLocClick() {
    FApp.SetManualLocation(FUi->chkManualLoc->isChecked());
    EnableLocationEntry();
}

void TMainForm::EnableLocationEntry() {
    const bool manual = FUi->chkManualLoc->isChecked();
    FUi->edLocationLat->setEnabled(manual);
    FUi->edLocationLon->setEnabled(manual);
    FUi->btnCalcSun->setEnabled(manual);
}

void TMainForm::btnCalcSunClick() {
    FApp.CalcSun(FUi->edLocationLat->text(), FUi->edLocationLon->text());
}

void TMainForm::btnConsoleInfoClick() {
    // The button has already toggled when clicked arrives, so isChecked gives the mode wanted; the
    // two handlers below rely on the same.
    FApp.Modes().SetConsoleMode(FUi->btnConsoleInfo->isChecked());
}

void TMainForm::btnPauseModeClick() {
    FApp.Modes().SetPauseMode(FUi->btnPauseMode->isChecked());
}

void TMainForm::btnGameModeClick() {
    FApp.Modes().SetGameMode(FUi->btnGameMode->isChecked());
}

void TMainForm::btnExitClick() {
    CloseWindow();
}

void TMainForm::btnIntervalPreviewClick() {
    FApp.PlayPreview();
}

void TMainForm::pbChartPaint(QWidget& box) {
    QPainter painter(&box);
    DrawCurveChart(painter, QSizeF(box.size()), FApp.State());
}

void TMainForm::trackbarGammaChange() {
    FApp.ApplyGamma();
}

// For the sliders and the chart, toolTip() is only the fixed first part; the current values are
// added at the moment of asking, so no tool tip needs updating when a slider moves.
QString TMainForm::HintFor(QWidget* control) const {
    if (auto* slider = qobject_cast<QSlider*>(control)) {
        return TrackbarHint(slider->toolTip(), slider->value());
    }
    if (control == FUi->pbChart) {
        return ChartHint(FUi->pbChart->toolTip(), FApp.SystemTime().Now().time(), FApp.PanelBrightness(), FApp.State());
    }
    return control->toolTip();
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // Taken and cleared before any return: if an Exit is refused below because a preview runs, a
    // later click on the close box does not pass for an Exit.
    const bool endAsked = std::exchange(FEndAsked, false);
    if (!FApp.MayClose()) {
        // An input box or the preview is running its own loop inside a handler: finish that first.
        event->ignore();
        return;
    }
    if (FTray.TakesClose(endAsked)) {
        // The close box, from the compositor; Exit (button, tray menu, desktop action) ends the
        // program.
        event->ignore();
        hide();
        qCInfo(lcWindow, "the window is hidden in the tray; Exit in the tray's menu ends the program");
        return;
    }
    event->accept();
    QCoreApplication::quit();
}

// The base class sees the event first. Hiding waits for the next turn of the event loop, so the
// window is not hidden inside its own state change; with this as the timer's context, nothing runs
// if the window is gone by then.
void TMainForm::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized() && FTray.HoldsWindow()) {
        // Into the tray. Without a tray the window stays minimised normally, or the user could
        // never get it back.
        QTimer::singleShot(0, this, &QWidget::hide);
    }
}

void TMainForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Comes at each showing, also when the window returns from the tray, not just at the start.
    FApp.Shown();
}

void TMainForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FormResize();
    // Sizes and positions set before the window is on show, such as by an early MoveTo, are not
    // reported as a new placement; moveEvent keeps the same rule.
    if (isVisible()) {
        FApp.PlacementChanged();
    }
}

void TMainForm::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (isVisible()) {
        FApp.PlacementChanged();
    }
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* control = qobject_cast<QWidget*>(watched);
        if (control != nullptr) {
            const auto* help = static_cast<QHelpEvent*>(event);
            QToolTip::showText(help->globalPos(), PlainToolTip(HintFor(control)), control);
            // True keeps the event from the control, which would otherwise show its bare toolTip()
            // text.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
