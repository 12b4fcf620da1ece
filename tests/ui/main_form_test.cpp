#include "ui/main_form.h"
#include "core/date_time.h"
#include "fakes/fake_monitor_link.h"
#include "fakes/file_size_limit.h"
#include "scripting/console_io.h"
#include "ui/form_fixture.h"
#include "ui/info_display.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyleOptionComboBox>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>

namespace {

// What the user reads of text given to a label or a tool tip in format: Qt renders markup where it
// takes the text for rich text (tool tips always guess, as AutoText does).
QString Shown(const QString& text, Qt::TextFormat format = Qt::AutoText) {
    if (format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text))) {
        QTextDocument document;
        document.setHtml(text);
        return document.toPlainText();
    }
    return text;
}

// The window without an interpreter, with the settings file a test writes first.
class MainFormTest : public ::testing::Test, public TFormFixture {
protected:
    void Create(const QByteArray& settings = {}) {
        if (!settings.isEmpty()) {
            WriteSettingsFile(settings);
        }
        CreateForm();
    }
};

TEST_F(MainFormTest, TheSlidersStepByPanelLevelsWhenAsked) {
    lcd.ac = 30;
    Create("[Brightness]\nUsingLCDLevel=1\n");
    ASSERT_EQ(Control<QSlider>("trackbarBrightCur")->value(), 30);
    Control<QSlider>("trackbarBrightCur")->setValue(80);  // a drag far up moves one level
    EXPECT_EQ(Control<QSlider>("trackbarBrightCur")->value(), 40);
    EXPECT_EQ(lcd.ac, 40);
    Control<QSlider>("trackbarBrightCur")->setValue(5);
    EXPECT_EQ(Control<QSlider>("trackbarBrightCur")->value(), 30);
    EXPECT_EQ(lcd.ac, 30);
    Control<QSlider>("trackbarBrightMax")->setValue(10);  // the limits step too: 85 lies between 80 and 90
    EXPECT_EQ(Control<QSlider>("trackbarBrightMax")->value(), 80);
    EXPECT_EQ(state.BrightnessMax, 80);
}

TEST_F(MainFormTest, PauseAndGameTogetherThenGameOff) {
    lcd.ac = 40;
    Create();
    host->miPauseModeClick();
    app->Command(TCommand::Game);  // Game, as the desktop action does
    EXPECT_TRUE(state.PauseMode);
    EXPECT_TRUE(state.GameMode);
    EXPECT_TRUE(Control<QPushButton>("btnPauseMode")->isChecked());
    EXPECT_TRUE(Control<QAction>("miPauseMode")->isChecked());
    host->miGameModeClick();
    EXPECT_EQ(lcd.ac, 40);
    EXPECT_FALSE(state.GameMode);
    EXPECT_TRUE(state.PauseMode);
}

TEST_F(MainFormTest, ConsoleModeShowsThePageFromButtonMenuAndDesktopAction) {
    Create();
    EXPECT_EQ(Control<QStackedWidget>("pgInfo")->currentWidget(), Control<QWidget>("tsAbout"));
    app->Command(TCommand::Console);
    EXPECT_EQ(Control<QStackedWidget>("pgInfo")->currentWidget(), Control<QWidget>("tsConsole"));
    EXPECT_TRUE(Control<QPushButton>("btnConsoleInfo")->isChecked());
    EXPECT_TRUE(Control<QAction>("miConsoleInfo")->isChecked());
    Control<QPushButton>("btnConsoleInfo")->click();
    EXPECT_EQ(Control<QStackedWidget>("pgInfo")->currentWidget(), Control<QWidget>("tsAbout"));
    EXPECT_FALSE(Control<QAction>("miConsoleInfo")->isChecked());
    EXPECT_FALSE(CommandForId(7));  // not an action: nothing happens
    EXPECT_EQ(Control<QStackedWidget>("pgInfo")->currentWidget(), Control<QWidget>("tsAbout"));
}

// A start in the tray makes no window; the tray's commands work meanwhile, and the window made when
// the user opens it shows everything the program said before it existed.
TEST_F(MainFormTest, AWindowMadeLateShowsWhatTheProgramSaidBefore) {
    WriteSettingsFile(
        "[Brightness]\nInterval=10\nBatteryOption=1\nBrightnessMin=20\nBrightnessMax=70\n"
        "UsingLCDLevel=1\n[GeoInfo]\nLat=52.52\nLong=13.405\nLoc=Berlin\nManual=1\n");
    CreateInTray();
    EXPECT_EQ(host->MadeWindow(), nullptr);
    host->miPauseModeClick();
    app->Command(TCommand::Console);
    host->Console()->AddLine(QStringLiteral("printed while in the tray"));
    EXPECT_TRUE(state.PauseMode);
    EXPECT_TRUE(Control<QAction>("miPauseMode")->isChecked());
    EXPECT_EQ(host->MadeWindow(), nullptr);

    host->trayIconDblClick();
    form = host->MadeWindow();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->windowTitle(), state.AppTitle);
    EXPECT_EQ(Control<QSlider>("trackbarBrightCur")->value(), app->PanelBrightness());
    EXPECT_EQ(Control<QSlider>("trackbarBrightMin")->value(), 20);
    EXPECT_EQ(Control<QSlider>("trackbarBrightMax")->value(), 70);
    EXPECT_EQ(Control<QSlider>("trackbarBrightMax")->singleStep(), 10);
    EXPECT_EQ(Control<QComboBox>("cbbCheckIntervalUnit")->currentIndex(), 1);
    EXPECT_TRUE(Control<QRadioButton>("grpBatteryItem1")->isChecked());
    EXPECT_TRUE(Control<QCheckBox>("chkManualLoc")->isChecked());
    EXPECT_TRUE(Control<QLineEdit>("edLocationLat")->isEnabled());
    EXPECT_EQ(Control<QLineEdit>("edLocationLat")->text(), InfoTexts(state.Geo).LatEdit);
    EXPECT_EQ(Control<QLabel>("statusPanel3")->text(), QStringLiteral("Location: Berlin"));
    EXPECT_TRUE(Control<QPushButton>("btnPauseMode")->isChecked());
    EXPECT_EQ(Control<QStackedWidget>("pgInfo")->currentWidget(), Control<QWidget>("tsConsole"));
    EXPECT_EQ(Control<QPlainTextEdit>("mmoIO")->toPlainText(), QStringLiteral("printed while in the tray"));

    // From here on the window hears it at once.
    host->miPauseModeClick();
    EXPECT_FALSE(Control<QPushButton>("btnPauseMode")->isChecked());
    host->Console()->AddLine(QStringLiteral("and after"));
    EXPECT_TRUE(Control<QPlainTextEdit>("mmoIO")->toPlainText().endsWith(QStringLiteral("\nand after")));
}

TEST_F(MainFormTest, APanelWithoutLevelsDisablesTheTrackbarsAndKeepsTheLimits) {
    lcd.levels.clear();
    Create("[Brightness]\nBrightnessMin=20\nBrightnessMax=70\n");
    for (QSlider* slider : {Control<QSlider>("trackbarBrightCur"), Control<QSlider>("trackbarBrightMin"),
                            Control<QSlider>("trackbarBrightMax")}) {
        EXPECT_FALSE(slider->isEnabled());
        EXPECT_EQ(slider->value(), 0);
    }
    app->Destroy();
    EXPECT_EQ(state.BrightnessMin, 20);
    EXPECT_EQ(state.BrightnessMax, 70);
}

TEST_F(MainFormTest, SettingsShapeTheWindow) {
    Create("[Brightness]\nInterval=25\nBatteryOption=1\n");
    // 25 minutes is no entry: the list shows "5 Minutes", and 5 is what the curve uses.
    EXPECT_EQ(Control<QComboBox>("cbbCheckIntervalUnit")->currentIndex(), 0);
    EXPECT_EQ(state.CheckInterval, 5);
    EXPECT_TRUE(Control<QRadioButton>("grpBatteryItem1")->isChecked());
    EXPECT_FALSE(Control<QGroupBox>("grpTest")->isVisible());
    EXPECT_FALSE(Control<QLineEdit>("edLocationLat")->isEnabled());
    EXPECT_EQ(Control<QSlider>("trackbarBrightCur")->singleStep(), 10);  // 11 levels
    EXPECT_TRUE(Control<QGroupBox>("grpDisplays")->isHidden()) << "no monitor: only the panel";

    Control<QComboBox>("cbbCheckIntervalUnit")->setCurrentIndex(5);
    Q_EMIT Control<QComboBox>("cbbCheckIntervalUnit")->activated(5);
    EXPECT_EQ(state.CheckInterval, 45);
}

// The settings file as the program left it.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A window the user left on the screen stays there; one that would lie outside it (a screen
// unplugged since, a hand-edited file) is brought onto it, and that place is written back.
TEST_F(MainFormTest, AWindowOutsideTheScreenComesOntoIt) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        int left;
        int top;
        bool kept;
    };
    for (const Case& c : {Case{30, 40, true}, Case{-100, -20, true}, Case{100000, -100000, false},
                          Case{std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), false}}) {
        SCOPED_TRACE(testing::Message() << c.left << ", " << c.top);
        Reset();
        Create(QStringLiteral("[Application]\nPoxX=%1\nPoxY=%2\n").arg(c.left).arg(c.top).toUtf8());
        const QRect frame = form->frameGeometry();
        if (c.kept) {
            EXPECT_EQ(frame.topLeft(), QPoint(c.left, c.top));
        } else {
            ASSERT_LE(frame.width(), screen.width());
            ASSERT_LE(frame.height(), screen.height());
            EXPECT_TRUE(screen.contains(frame)) << frame.x() << ", " << frame.y();
            // Against the screen's nearest edges, not somewhere in the middle.
            EXPECT_EQ(c.left > 0 ? frame.right() : frame.left(), c.left > 0 ? screen.right() : screen.left());
            EXPECT_EQ(c.top > 0 ? frame.bottom() : frame.top(), c.top > 0 ? screen.bottom() : screen.top());
        }
        app->Destroy();
        const QByteArray written = ReadFile(SettingsFile());
        EXPECT_TRUE(written.contains("PoxX=" + QByteArray::number(frame.x()) +
                                     "\nPoxY=" + QByteArray::number(frame.y()) + "\n"))
            << written.constData();
    }
}

// A run that never showed its window leaves the window's place and size as the settings had them.
TEST_F(MainFormTest, ARunInTheTrayKeepsThePlacementItRead) {
    WriteSettingsFile("[Application]\nPoxX=31\nPoxY=41\nPoxW=123\nPoxH=45\n");
    CreateInTray();
    app->Destroy();
    EXPECT_TRUE(ReadFile(SettingsFile()).contains("PoxX=31\nPoxY=41\nPoxW=123\nPoxH=45\n"))
        << ReadFile(SettingsFile()).constData();
    EXPECT_EQ(host->MadeWindow(), nullptr);
}

// A monitor beside the panel: the window lists both with what each shows, and the offset and the
// follows box steer the monitor picked (the panel's take no input); the tray has a check item per
// monitor. What the user sets is kept in the settings.
TEST_F(MainFormTest, TheDisplaysGroupListsAndSteersEachMonitor) {
    auto monitor = std::make_shared<FakeMonitorLink::TState>();
    monitor->Value = 70;
    TDaylumeContext context = Context();
    context.CreateMonitorLinks = [monitor] {
        std::vector<std::unique_ptr<MonitorLink>> links;
        links.push_back(std::make_unique<FakeMonitorLink>(monitor, QStringLiteral("DEL-A0F5-1"), 7));
        return links;
    };
    app = std::make_unique<TDaylume>(context);
    host = std::make_unique<TWindowHost>(*app);
    form = &host->Window();
    app->Create();
    auto* list = Control<QComboBox>("cbbDisplays");
    ASSERT_TRUE(QTest::qWaitFor([list] { return list->count() == 2 && list->itemText(1).endsWith(u"70%"); }, 5000));
    EXPECT_FALSE(Control<QGroupBox>("grpDisplays")->isHidden());
    EXPECT_EQ(list->itemText(0), QStringLiteral("Built-in panel  %1%").arg(app->PanelBrightness()));
    EXPECT_EQ(list->itemText(1), u"Monitor DEL-A0F5-1  70%");
    EXPECT_FALSE(Control<QSpinBox>("spnDisplayOffset")->isEnabled());

    list->setCurrentIndex(1);
    ASSERT_TRUE(Control<QSpinBox>("spnDisplayOffset")->isEnabled());
    Control<QSpinBox>("spnDisplayOffset")->setValue(-10);
    EXPECT_EQ(state.Monitors.at(QStringLiteral("DEL-A0F5-1")).Offset, -10);

    QAction* follows = nullptr;
    for (QAction* item : Control<QSystemTrayIcon>("trayIcon")->contextMenu()->actions()) {
        follows = item->text() == u"Monitor DEL-A0F5-1" ? item : follows;
    }
    ASSERT_NE(follows, nullptr);
    EXPECT_TRUE(follows->isChecked());
    follows->trigger();
    EXPECT_FALSE(state.Monitors.at(QStringLiteral("DEL-A0F5-1")).Follows);
    EXPECT_FALSE(Control<QCheckBox>("chkDisplayFollows")->isChecked());
    EXPECT_EQ(list->currentIndex(), 1) << "the list keeps the display picked";

    app->Destroy();
    EXPECT_TRUE(ReadFile(SettingsFile()).contains("[Monitor DEL-A0F5-1]\nOffset=-10\nFollows=0\n"))
        << ReadFile(SettingsFile()).constData();
}

// A monitor on a closed i2c bus is listed where the displays are, with what to do as its tip when
// picked; it has no controls and no tray item. The group shows for it alone.
TEST_F(MainFormTest, AMonitorThatCannotBeReachedIsListedWithWhatToDo) {
    TDaylumeContext context = Context();
    context.CreateMonitorLinks = [] {
        return TFoundMonitors({}, {{QStringLiteral("DELL U2720Q"), QStringLiteral("Load i2c-dev.")}});
    };
    app = std::make_unique<TDaylume>(context);
    host = std::make_unique<TWindowHost>(*app);
    form = &host->Window();
    app->Create();
    auto* list = Control<QComboBox>("cbbDisplays");
    ASSERT_TRUE(QTest::qWaitFor([list] { return list->count() == 2; }, 5000));
    EXPECT_FALSE(Control<QGroupBox>("grpDisplays")->isHidden());
    EXPECT_EQ(list->itemText(1), u"DELL U2720Q (cannot be reached)");
    const QString ownTip = list->toolTip();
    list->setCurrentIndex(1);
    EXPECT_EQ(list->toolTip(), u"Load i2c-dev.");
    EXPECT_FALSE(Control<QSpinBox>("spnDisplayOffset")->isEnabled());
    EXPECT_FALSE(Control<QCheckBox>("chkDisplayFollows")->isEnabled());
    list->setCurrentIndex(0);
    EXPECT_EQ(list->toolTip(), ownTip);
    for (QAction* item : Control<QSystemTrayIcon>("trayIcon")->contextMenu()->actions()) {
        EXPECT_FALSE(item->text().contains(u"DELL")) << "a tray item for a monitor that cannot be reached";
    }
    app->Destroy();
}

TEST_F(MainFormTest, ManualLocationIsRememberedFromTickingToUnticking) {
    Create("[GeoInfo]\nLat=52.52\nLong=13.405\nLoc=Berlin\n");
    auto* manual = Control<QCheckBox>("chkManualLoc");
    auto* latitude = Control<QLineEdit>("edLocationLat");
    auto* longitude = Control<QLineEdit>("edLocationLon");
    ASSERT_FALSE(manual->isChecked());
    ASSERT_FALSE(latitude->isEnabled());

    manual->click();
    EXPECT_TRUE(state.ManualLocation);
    ASSERT_TRUE(latitude->isEnabled());
    latitude->setText(QStringLiteral("48.85"));
    longitude->setText(QStringLiteral("2.35"));
    Control<QPushButton>("btnCalcSun")->click();
    EXPECT_FLOAT_EQ(state.Geo.lat, 48.85f);
    EXPECT_TRUE(state.ManualLocation);
    app->Destroy();
    EXPECT_TRUE(ReadFile(SettingsFile()).contains("\nManual=1\n"));

    // The next start shows the box ticked and the entry open; unticking is remembered too.
    Reset();
    state = TAppState();
    CreateForm();
    manual = Control<QCheckBox>("chkManualLoc");
    EXPECT_FLOAT_EQ(state.Geo.lat, 48.85f);
    EXPECT_TRUE(manual->isChecked());
    EXPECT_TRUE(Control<QLineEdit>("edLocationLat")->isEnabled());
    EXPECT_TRUE(Control<QPushButton>("btnCalcSun")->isEnabled());
    manual->click();
    EXPECT_FALSE(state.ManualLocation);
    EXPECT_FALSE(Control<QPushButton>("btnCalcSun")->isEnabled());
    app->Destroy();
    const QByteArray written = ReadFile(SettingsFile());
    EXPECT_TRUE(written.contains("\nManual=0\n")) << written.constData();
}

TEST_F(MainFormTest, StatusTextsAndHints) {
    Create();
    state.Geo = {-33.87f, 151.21f, QStringLiteral("Sydney")};
    form->DisplayInfo();
    EXPECT_EQ(Control<QLabel>("statusPanel1")->text(), QStringLiteral("Long(E): 151.21"));
    EXPECT_EQ(Control<QLabel>("statusPanel2")->text(), QStringLiteral("Lat(S): 33.87"));
    EXPECT_EQ(Control<QLabel>("statusPanel3")->text(), QStringLiteral("Location: Sydney"));
    EXPECT_EQ(Control<QLineEdit>("edLocationLat")->text(), QStringLiteral("-33.87"));
    // A real panel: nothing to say about it, and the tray's hint is the title alone.
    EXPECT_EQ(Control<QLabel>("statusPanel0")->text(), QString());
    EXPECT_EQ(Control<QSystemTrayIcon>("trayIcon")->toolTip(), state.AppTitle);

    EXPECT_EQ(form->HintFor(Control<QSlider>("trackbarBrightMax")), QStringLiteral("Maximum Brightness: 85"));
    EXPECT_EQ(form->HintFor(Control<QWidget>("pbChart")),
              QStringLiteral("Brightness Curve Chart\nCurrent Time: 10:02\n"
                             "Current Brightness: 60\nToday's Sunrise: Unknown\n"
                             "Today's Sunset: Unknown"));
    state.SunTimes = {{EncodeDate(QDate(2024, 6, 21)), EncodeTime(6, 31, 0, 0), EncodeTime(19, 45, 0, 0)}};
    state.SunTimeIndex = 0;
    EXPECT_TRUE(form->HintFor(Control<QWidget>("pbChart"))
                    .endsWith(QStringLiteral("Today's Sunrise: 06:31\nToday's Sunset: 19:45")));
    state.SunTimeIndex = 3;  // a shorter table than the index: no reading outside it
    EXPECT_TRUE(form->HintFor(Control<QWidget>("pbChart")).endsWith(QStringLiteral("Today's Sunset: Unknown")));
}

// Settings that cannot be written (here a full disk: no file may grow beyond 64 bytes) leave the
// file as the user had it, and the window says so where the user looks until a write succeeds.
TEST_F(MainFormTest, SettingsThatCannotBeWrittenAreToldInTheStatusBarUntilAWriteSucceeds) {
    const QByteArray mine = "; my own\n[Mine]\nkept=1\n";
    Create(mine);
    auto* half = Control<QRadioButton>("grpBatteryItem1");
    {
        const TFileSizeLimit full(64);
        ASSERT_TRUE(full.Set());
        half->click();
        EXPECT_TRUE(QTest::qWaitFor([this] { return !Control<QLabel>("statusPanel0")->text().isEmpty(); },
                                    TSettingsKeeper::SaveDelayMSecs + 2000));
    }
    const QString notice = QStringLiteral("Unable to write to ") + SettingsFile();
    EXPECT_EQ(Control<QLabel>("statusPanel0")->text(), notice);
    EXPECT_EQ(Control<QSystemTrayIcon>("trayIcon")->toolTip(), state.AppTitle + u'\n' + notice);
    EXPECT_EQ(ReadFile(SettingsFile()), mine);

    Control<QRadioButton>("grpBatteryItem0")->click();
    EXPECT_TRUE(QTest::qWaitFor([this] { return Control<QLabel>("statusPanel0")->text().isEmpty(); },
                                TSettingsKeeper::SaveDelayMSecs + 2000));
    EXPECT_EQ(Control<QSystemTrayIcon>("trayIcon")->toolTip(), state.AppTitle);
    const QByteArray written = ReadFile(SettingsFile());
    EXPECT_TRUE(written.startsWith(mine)) << written.constData();
    EXPECT_TRUE(written.contains("BatteryOption=0\n")) << written.constData();
}

TEST_F(MainFormTest, ClosingDuringThePreviewWaitsForItsEnd) {
    lcd.ac = 33;
    Create();
    form->show();
    state.CurveValues.assign(12, 90);
    bool stillOpen = false;
    QTimer::singleShot(TDaylume::PreviewStepMSecs / 2, form, [&] {
        app->Command(TCommand::Exit);  // Exit from the desktop action while the curve plays
        stillOpen = form->isVisible();
    });
    form->btnIntervalPreviewClick();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !app->PreviewRunning(); }, 5000));
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(lcd.ac, 33);
    QCoreApplication::processEvents();
    EXPECT_FALSE(form->isVisible());
}

// On a machine without a backlight the window shows a brightness that reaches nothing: the user is
// told where they look, and the preview's own text gives the place back when it ends.
TEST_F(MainFormTest, AStandInPanelIsToldInTheStatusBarAndTheTrayHint) {
    standInPanel = true;
    Create("[GeoInfo]\nLat=48.5\nLong=9.25\nLoc=Testville\n");
    const QString notice = QStringLiteral("No backlight found: simulated panel");
    EXPECT_EQ(Control<QLabel>("statusPanel0")->text(), notice);
    EXPECT_EQ(Control<QSystemTrayIcon>("trayIcon")->toolTip(), state.AppTitle + u'\n' + notice);
    // Readable whole: the location panel lends what it does not need.
    form->show();
    QCoreApplication::processEvents();
    const auto* panel = Control<QLabel>("statusPanel0");
    EXPECT_GE(panel->width(), panel->fontMetrics().horizontalAdvance(notice));

    state.CurveValues.assign(11, 50);  // two slots of preview
    QString duringPreview;
    QTimer::singleShot(TDaylume::PreviewStepMSecs / 2, form, [&] {
        form->DisplayInfo();  // as the minute timer's tick would, meanwhile
        duringPreview = Control<QLabel>("statusPanel0")->text();
    });
    form->btnIntervalPreviewClick();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !app->PreviewRunning(); }, 5000));
    EXPECT_EQ(duringPreview, QStringLiteral("Previewing..."));
    EXPECT_EQ(Control<QLabel>("statusPanel0")->text(), notice);
    EXPECT_EQ(Control<QSystemTrayIcon>("trayIcon")->toolTip(), state.AppTitle + u'\n' + notice);
}

// The place name comes from the location service (or whatever script answers): whatever it holds is
// shown as written, never as markup that could pull in a local picture.
class OutsideTextTest : public MainFormTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(OutsideTextTest, PlaceNameIsShownAsWritten) {
    Create();
    state.Geo = {48.14f, 11.58f, QString::fromUtf8(GetParam())};
    form->DisplayInfo();
    const auto* panel = Control<QLabel>("statusPanel3");
    const std::string expected = "Location: " + std::string(GetParam());
    EXPECT_EQ(Shown(panel->text(), panel->textFormat()).toStdString(), expected);
    EXPECT_EQ(Shown(Control<QStatusBar>("statusbar")->toolTip()).split(u'\n').last().toStdString(), expected);
}

INSTANTIATE_TEST_SUITE_P(Places, OutsideTextTest,
                         ::testing::Values("<b>Munich</b>", "<img src=\"file:///tmp/picture.png\">Town",
                                           "<p>Bad Tölz</p>", "Town &amp; Country", "&lt;b&gt;", "Fish & Chips"));

TEST_F(MainFormTest, ALongPlaceNameIsCut) {
    Create();
    state.Geo = {48.14f, 11.58f, QString(5000, u'x')};
    form->DisplayInfo();
    const QString shown = Control<QLabel>("statusPanel3")->text();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Location: xxxx")));
    EXPECT_LE(shown.size(), 80);
    EXPECT_LE(Control<QStatusBar>("statusbar")->toolTip().size(), 120);
}

// The window speaks plain English: none of its texts carries a misspelt word.
TEST_F(MainFormTest, TheWindowsTextsAreSpeltRight) {
    Create();
    QStringList texts{form->windowTitle(), state.AppTitle, Control<QSystemTrayIcon>("trayIcon")->toolTip()};
    for (const QWidget* widget : form->findChildren<QWidget*>()) {
        texts << widget->toolTip();
        if (const auto* group = qobject_cast<const QGroupBox*>(widget)) {
            texts << group->title();
        }
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
            texts << button->text();
        }
    }
    for (const QAction* action : form->findChildren<QAction*>() + host->findChildren<QAction*>()) {
        texts << action->text();
    }
    for (const char* wrong : {"Infomation", "with you location", "Longtitude", "Datas", "inputed", "Brigntness"}) {
        for (const QString& text : texts) {
            EXPECT_FALSE(text.contains(QLatin1String(wrong))) << qPrintable(text);
        }
    }
}

// Every interval fits its box as the style draws it, and the box still sits beside its buttons.
TEST_F(MainFormTest, TheIntervalsFitTheirBox) {
    Create();
    auto* box = Control<QComboBox>("cbbCheckIntervalUnit");
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.frame = box->hasFrame();
    const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
    for (int i = 0; i < box->count(); ++i) {
        // The label is drawn one pixel in from each side of the field.
        EXPECT_GE(field.width() - 2, box->fontMetrics().horizontalAdvance(box->itemText(i)))
            << qPrintable(box->itemText(i));
    }
    const auto* preview = Control<QToolButton>("btnIntervalPreview");
    const auto* reload = Control<QToolButton>("btnCheckManual");
    const auto* group = Control<QGroupBox>("grpInterval");
    EXPECT_LT(box->geometry().right(), preview->geometry().left());
    EXPECT_LT(preview->geometry().right(), reload->geometry().left());
    EXPECT_LE(reload->geometry().right(), group->contentsRect().right());
    EXPECT_LT(group->geometry().right(), Control<QWidget>("pnlChart")->geometry().left());
}

// The four panels fit the bar with its own margins and spacing, with or without a notice in the
// first one (which borrows from the location panel).
class StatusBarFitTest : public MainFormTest, public ::testing::WithParamInterface<bool> {};

TEST_P(StatusBarFitTest, ThePanelsStayInsideTheBar) {
    standInPanel = GetParam();
    Create();
    state.Geo = {48.14f, 11.58f, QStringLiteral("Bonn")};
    form->DisplayInfo();
    form->show();
    QCoreApplication::processEvents();
    const auto* bar = Control<QStatusBar>("statusbar");
    for (const char* name : {"statusPanel0", "statusPanel1", "statusPanel2", "statusPanel3"}) {
        const auto* panel = Control<QLabel>(name);
        EXPECT_LE(panel->geometry().right(), bar->contentsRect().right()) << name;
        EXPECT_GE(panel->geometry().left(), bar->contentsRect().left()) << name;
    }
    const auto* notice = Control<QLabel>("statusPanel0");
    EXPECT_GE(notice->width(), notice->fontMetrics().horizontalAdvance(notice->text()));
    const auto* location = Control<QLabel>("statusPanel3");
    EXPECT_GE(location->width(), location->fontMetrics().horizontalAdvance(location->text()));
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutNotice, StatusBarFitTest, ::testing::Bool());

// Tray commands run while the curve plays: the window takes no input, its tray menu does.
TEST_F(MainFormTest, TheTrayMenuWorksDuringThePreview) {
    Create();
    form->show();
    state.CurveValues.assign(11, 50);
    QMenu* menu = Control<QSystemTrayIcon>("trayIcon")->contextMenu();
    ASSERT_NE(menu, nullptr);
    bool formEnabled = true;
    QTimer::singleShot(TDaylume::PreviewStepMSecs / 2, form, [&] {
        formEnabled = form->isEnabled();
        menu->popup(QPoint(10, 10));
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier,
                          menu->actionGeometry(Control<QAction>("miPauseMode")).center());
    });
    form->btnIntervalPreviewClick();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !app->PreviewRunning(); }, 5000));
    EXPECT_FALSE(formEnabled);
    EXPECT_TRUE(state.PauseMode);
    EXPECT_TRUE(Control<QPushButton>("btnPauseMode")->isChecked());
}

TEST(InfoTextsTest, ZeroIsSouthAndWestAndPadsTheNumber) {
    const TInfoTexts texts = InfoTexts(TGeoInfo{}, QLocale::c());
    EXPECT_EQ(texts.Longitude, QStringLiteral("Long(W):  0.00"));
    EXPECT_EQ(texts.Latitude, QStringLiteral("Lat(S):  0.00"));
    EXPECT_EQ(InfoTexts(TGeoInfo{2.5f, 0.0f, {}}, QLocale(QStringLiteral("de_DE"))).LatEdit, QStringLiteral(" 2,50"));
}

// Every source of the location failed (0, 0 and no name): the window says so and why, in one line,
// and the status bar's hint says what to do. A place at 0, 0 with a name, or a place without a name,
// is a location.
TEST(InfoTextsTest, AnUnknownLocationIsToldWithItsReason) {
    struct Case {
        TGeoInfo geo;
        const char* location;
        bool advice;
    };
    for (const Case& c : {Case{TGeoInfo{}, "Location unknown: no lookup, no time zone", true},
                          Case{TGeoInfo{0.0f, 0.0f, QStringLiteral("Null Island")}, "Location: Null Island", false},
                          Case{TGeoInfo{48.5f, 9.25f, {}}, "Location: ", false}}) {
        const TInfoTexts texts = InfoTexts(c.geo, QLocale::c());
        EXPECT_EQ(texts.Location, QString::fromUtf8(c.location));
        EXPECT_EQ(texts.StatusHint.contains(QStringLiteral("Manual Location")), c.advice)
            << qPrintable(texts.StatusHint);
    }
}

TEST_F(MainFormTest, MinimisingWithoutATrayKeepsTheWindow) {
    Create();
    form->show();
    form->showMinimized();
    QCoreApplication::processEvents();
    // The offscreen platform has no tray: hiding would lose the window.
    EXPECT_TRUE(form->isVisible());
}

}  // namespace
