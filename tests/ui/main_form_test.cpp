#include "ui/main_form.h"
#include "core/date_time.h"
#include "ui/form_fixture.h"
#include "ui/info_display.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The window without an interpreter, with the settings file a test writes first.
class MainFormTest : public ::testing::Test, public TFormFixture {
protected:
    void Create(const QByteArray& settings = {}) {
        if (!settings.isEmpty()) {
            QFile file(SettingsFile());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(settings);
        }
        CreateForm();
    }
};

TEST_F(MainFormTest, GameModeRaisesToTheUpperLimitAndGivesBackTheBrightnessChosenMeanwhile) {
    lcd.ac = 40;
    Create();
    ASSERT_EQ(form->trackbarBrightCur->value(), 40);
    form->btnGameMode->click();
    EXPECT_TRUE(state.GameMode);
    EXPECT_EQ(lcd.ac, 85);
    EXPECT_TRUE(form->miGameMode->isChecked());
    form->btnGameMode->click();
    EXPECT_EQ(lcd.ac, 40);

    // Moved by hand while Game is on: that is the brightness to return to.
    form->btnGameMode->click();
    form->trackbarBrightCur->setValue(60);
    form->btnGameMode->click();
    EXPECT_EQ(lcd.ac, 60);
}

TEST_F(MainFormTest, TheSlidersStepByPanelLevelsWhenAsked) {
    lcd.ac = 30;
    Create("[Brightness]\nUsingLCDLevel=1\n");
    ASSERT_EQ(form->trackbarBrightCur->value(), 30);
    form->trackbarBrightCur->setValue(80);  // a drag far up moves one level
    EXPECT_EQ(form->trackbarBrightCur->value(), 40);
    EXPECT_EQ(lcd.ac, 40);
    form->trackbarBrightCur->setValue(5);
    EXPECT_EQ(form->trackbarBrightCur->value(), 30);
    EXPECT_EQ(lcd.ac, 30);
    form->trackbarBrightMax->setValue(10);  // the limits step too: 85 lies between 80 and 90
    EXPECT_EQ(form->trackbarBrightMax->value(), 80);
    EXPECT_EQ(state.BrightnessMax, 80);
}

TEST_F(MainFormTest, PauseAndGameTogetherThenGameOff) {
    lcd.ac = 40;
    Create();
    form->miPauseModeClick();
    form->ThumbButtonClick(2);  // Game, as the thumb button does
    EXPECT_TRUE(state.PauseMode);
    EXPECT_TRUE(state.GameMode);
    EXPECT_TRUE(form->btnPauseMode->isChecked());
    EXPECT_TRUE(form->miPauseMode->isChecked());
    form->miGameModeClick();
    EXPECT_EQ(lcd.ac, 40);
    EXPECT_FALSE(state.GameMode);
    EXPECT_TRUE(state.PauseMode);
}

TEST_F(MainFormTest, ConsoleModeShowsThePageFromButtonMenuAndThumbButton) {
    Create();
    EXPECT_EQ(form->pgInfo->currentWidget(), form->tsAbout);
    form->ThumbButtonClick(0);
    EXPECT_EQ(form->pgInfo->currentWidget(), form->tsConsole);
    EXPECT_TRUE(form->btnConsoleInfo->isChecked());
    EXPECT_TRUE(form->miConsoleInfo->isChecked());
    form->btnConsoleInfo->click();
    EXPECT_EQ(form->pgInfo->currentWidget(), form->tsAbout);
    EXPECT_FALSE(form->miConsoleInfo->isChecked());
    form->ThumbButtonClick(7);  // not a button: nothing happens
    EXPECT_EQ(form->pgInfo->currentWidget(), form->tsAbout);
}

TEST_F(MainFormTest, APanelWithoutLevelsDisablesTheTrackbarsAndKeepsTheLimits) {
    lcd.levels.clear();
    Create("[Brightness]\nBrightnessMin=20\nBrightnessMax=70\n");
    for (QSlider* slider : {form->trackbarBrightCur, form->trackbarBrightMin, form->trackbarBrightMax}) {
        EXPECT_FALSE(slider->isEnabled());
        EXPECT_EQ(slider->value(), 0);
    }
    form->FormDestroy();
    EXPECT_EQ(state.BrightnessMin, 20);
    EXPECT_EQ(state.BrightnessMax, 70);
}

TEST_F(MainFormTest, SettingsShapeTheWindow) {
    Create("[Brightness]\nInterval=25\nBatteryOption=1\n");
    // 25 minutes is no entry: the list shows the first one and the curve keeps 25-minute slots.
    EXPECT_EQ(form->cbbCheckIntervalUnit->currentIndex(), 0);
    EXPECT_EQ(state.CheckInterval, 25);
    EXPECT_TRUE(form->grpBatteryItems[1]->isChecked());
    EXPECT_FALSE(form->grpTest->isVisible());
    EXPECT_FALSE(form->edLocationLat->isEnabled());
    EXPECT_EQ(form->trackbarBrightCur->singleStep(), 10);  // 11 levels

    form->cbbCheckIntervalUnit->setCurrentIndex(5);
    Q_EMIT form->cbbCheckIntervalUnit->activated(5);
    EXPECT_EQ(state.CheckInterval, 45);
}

TEST_F(MainFormTest, StatusTextsAndHints) {
    Create();
    state.Geo = {-33.87f, 151.21f, QStringLiteral("Sydney")};
    form->DisplayInfo();
    EXPECT_EQ(form->statusPanels[1]->text(), QStringLiteral("Long(E): 151.21"));
    EXPECT_EQ(form->statusPanels[2]->text(), QStringLiteral("Lat(S): 33.87"));
    EXPECT_EQ(form->statusPanels[3]->text(), QStringLiteral("Location: Sydney"));
    EXPECT_EQ(form->edLocationLat->text(), QStringLiteral("-33.87"));

    EXPECT_EQ(form->HintFor(form->trackbarBrightMax), QStringLiteral("Maximum Brigntness: 85"));
    EXPECT_EQ(form->HintFor(form->pbChart), QStringLiteral("Brightness Curve Chart\nCurrent Time: 10:02\n"
                                                           "Current Brightness: 60\nToday's Sunrise: Unknown\n"
                                                           "Today's Sunset: Unknown"));
    state.SunTimes = {{EncodeDate(QDate(2024, 6, 21)), EncodeTime(6, 31, 0, 0), EncodeTime(19, 45, 0, 0)}};
    state.SunTimeIndex = 0;
    EXPECT_TRUE(form->HintFor(form->pbChart).endsWith(QStringLiteral("Today's Sunrise: 06:31\nToday's Sunset: 19:45")));
    state.SunTimeIndex = 3;  // a shorter table than the index: no reading outside it
    EXPECT_TRUE(form->HintFor(form->pbChart).endsWith(QStringLiteral("Today's Sunset: Unknown")));
}

TEST_F(MainFormTest, PreviewPlaysFromTheTenthSlotAndPutsTheBrightnessBack) {
    Create();
    struct Case {
        std::size_t slots;
        std::vector<std::uint8_t> played;
    };
    for (const Case& c : {Case{0, {}}, Case{9, {}}, Case{10, {79}}, Case{11, {79, 80}}}) {
        state.CurveValues.clear();
        for (std::size_t i = 0; i < c.slots; ++i) {
            state.CurveValues.push_back(static_cast<std::uint8_t>(70 + i));
        }
        lcd.ac = 33;
        lcd.sent.clear();
        form->btnIntervalPreviewClick();
        std::vector<std::uint8_t> sent;
        for (const TBRIGHTNESS& b : lcd.sent) {
            sent.push_back(b.ucACBrightness);
        }
        std::vector<std::uint8_t> expected = c.played;
        expected.push_back(33);  // the brightness it had before
        EXPECT_EQ(sent, expected) << c.slots << " slots";
        EXPECT_EQ(lcd.ac, 33);
        EXPECT_TRUE(form->isEnabled());
        EXPECT_TRUE(form->statusPanels[0]->text().isEmpty());
    }
}

TEST_F(MainFormTest, ClosingDuringThePreviewWaitsForItsEnd) {
    lcd.ac = 33;
    Create();
    form->show();
    state.CurveValues.assign(12, 90);
    bool stillOpen = false;
    QTimer::singleShot(TMainForm::PreviewStepMSecs / 2, form.get(), [&] {
        form->ThumbButtonClick(3);  // Exit from the taskbar while the curve plays
        stillOpen = form->isVisible();
    });
    form->btnIntervalPreviewClick();
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(lcd.ac, 33);
    QCoreApplication::processEvents();
    EXPECT_FALSE(form->isVisible());
}

TEST(InfoTextsTest, ZeroIsSouthAndWestAndPadsTheNumber) {
    const TInfoTexts texts = InfoTexts(TGeoInfo{}, QLocale::c());
    EXPECT_EQ(texts.Longitude, QStringLiteral("Long(W):  0.00"));
    EXPECT_EQ(texts.Latitude, QStringLiteral("Lat(S):  0.00"));
    EXPECT_EQ(texts.Location, QStringLiteral("Location: "));
    EXPECT_EQ(InfoTexts(TGeoInfo{2.5f, 0.0f, {}}, QLocale(QStringLiteral("de_DE"))).LatEdit, QStringLiteral(" 2,50"));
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
