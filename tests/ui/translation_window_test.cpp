/*
 * Checks that the main form, its actions and its status and hint texts appear in German when
 * gettext finds the compiled catalog. SetUp points the process-wide environment and translation
 * domain at that catalog, each test then builds the form with Create(), and TearDown switches the
 * process back. The form has to be built after the switch, because the expected texts are read
 * from the finished controls. Where the catalog has not been built, the tests are skipped and do
 * not fail.
 */
#include "core/translation.h"
#include "ui/form_fixture.h"
#include "ui/main_form.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The window in German, with the catalog the build compiled from po/de.po: the test executable
// lies in <build>/tests, the program's catalogs in <build>/src/locale.
class TranslatedWindowTest : public ::testing::Test, public TFormFixture {
protected:
    void SetUp() override {
        const QString catalogDir =
            QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../src/locale"));
        // GTEST_SKIP returns from SetUp at once, so nothing below has run and switched is still
        // false. The test body is not run, but TearDown is.
        if (!QFileInfo::exists(catalogDir + QStringLiteral("/de/LC_MESSAGES/daylume.mo"))) {
            GTEST_SKIP() << "no German catalog in " << qPrintable(catalogDir);
        }
        savedLcAll = qgetenv("LC_ALL");
        savedDisplayName = QApplication::applicationDisplayName();
        // Set before the first change to the environment, once both old values are saved, so
        // TearDown restores only what was really saved.
        switched = true;
        // gettext ignores LANGUAGE under the plain "C" locale.
        qputenv("LC_ALL", "C.UTF-8");
        qputenv("LANGUAGE", "de");
        SetupTranslations(QStringLiteral("daylume"), catalogDir);
    }

    void TearDown() override {
        // Comes before the early return, so it also runs after a skipped test, and while the
        // German environment is still in place.
        Reset();
        if (!switched) {
            return;
        }
        // The rest of the tests in this process expect the texts as written.
        qunsetenv("LANGUAGE");
        qputenv("LC_ALL", savedLcAll);
        // The directory is a fresh temporary one that receives no catalog, so gettext finds no
        // translation and returns the message ids themselves.
        SetupTranslations(QStringLiteral("daylume-tests-untranslated"), untranslated.path());
        QApplication::setApplicationDisplayName(savedDisplayName);
    }

    // Called from the test body and not from SetUp, so a test can set fixture members such as
    // standInPanel before the form exists.
    void Create() { CreateForm(); }

    QByteArray savedLcAll;
    QString savedDisplayName;
    bool switched = false;
    QTemporaryDir untranslated;
};

TEST_F(TranslatedWindowTest, ControlsAndTrayMenuSpeakGerman) {
    Create();
    const QString title = QStringLiteral("Daylume – Sonnenauf- und -untergang an Ihrem Standort");
    EXPECT_EQ(form->windowTitle(), title);
    // The title has to reach the shared state as well as the window, in the same translated form.
    EXPECT_EQ(state.AppTitle, title);
    EXPECT_EQ(Control<QGroupBox>("grpBrightness")->title(), QStringLiteral("Helligkeit"));
    EXPECT_EQ(Control<QGroupBox>("grpLocation")->title(), QStringLiteral("Standort"));
    EXPECT_EQ(Control<QPushButton>("btnGameMode")->text(), QStringLiteral("Spielmodus"));
    EXPECT_EQ(Control<QPushButton>("btnExit")->text(), QStringLiteral("Beenden"));
    EXPECT_EQ(Control<QPushButton>("btnCalcSun")->text(), QStringLiteral("Neu berechnen"));
    EXPECT_EQ(Control<QRadioButton>("grpBatteryItem0")->text(), QStringLiteral("Minimum"));
    EXPECT_EQ(Control<QComboBox>("cbbCheckIntervalUnit")->itemText(0), QStringLiteral("5 Min."));
    EXPECT_EQ(Control<QComboBox>("cbbCheckIntervalUnit")->itemText(6), QStringLiteral("60 Min."));
    EXPECT_EQ(Control<QAction>("miShowWindow")->text(), QStringLiteral("Fenster anzeigen"));
    EXPECT_EQ(Control<QAction>("miGameMode")->text(), QStringLiteral("Spielmodus"));
    EXPECT_EQ(Control<QAction>("miExit")->text(), QStringLiteral("Beenden"));
    EXPECT_EQ(Control<QGroupBox>("grpInfo")->title(), QStringLiteral("Informationen"));
    // Tooltips belong to QWidget, so these lookups don't need the concrete control type.
    EXPECT_EQ(Control<QWidget>("edLocationLon")->toolTip(), QStringLiteral("Längengrad"));
    EXPECT_EQ(Control<QWidget>("btnCheckManual")->toolTip(), QStringLiteral("Helligkeitswerte neu berechnen"));
    EXPECT_EQ(Control<QWidget>("btnCalcSun")->toolTip(),
              QStringLiteral("Helligkeitswerte für den eingegebenen Standort neu berechnen."));
    EXPECT_EQ(Control<QWidget>("btnConsoleInfo")->toolTip(), QStringLiteral("Konsolenausgabe anzeigen"));
}

// The status and hint texts come from translated formats: the German letters for the
// hemispheres, and every value of the chart's hint in its place.
TEST_F(TranslatedWindowTest, StatusTextsAndHintsFollowTheTranslatedFormats) {
    // Must precede Create(): the first status text is checked without a DisplayInfo() call in
    // between.
    standInPanel = true;
    Create();
    EXPECT_EQ(Control<QLabel>("statusPanel0")->text(),
              QStringLiteral("Keine Hintergrundbeleuchtung gefunden: simulierter Bildschirm"));
    // Latitude comes first, longitude second, while the panels show longitude first. The sign
    // turns into a letter and the number loses it: -33.87 gives "S: 33.87", 151.21 gives "O:
    // 151.21".
    state.Geo = {-33.87f, 151.21f, QStringLiteral("Sydney")};
    form->DisplayInfo();
    EXPECT_EQ(Control<QLabel>("statusPanel1")->text(), QStringLiteral("Länge O: 151.21"));
    EXPECT_EQ(Control<QLabel>("statusPanel2")->text(), QStringLiteral("Breite S: 33.87"));
    EXPECT_EQ(Control<QLabel>("statusPanel3")->text(), QStringLiteral("Standort: Sydney"));
    // Flips both signs to cover the other two letters: 48.14 gives N, -11.58 gives W.
    state.Geo = {48.14f, -11.58f, QString()};
    form->DisplayInfo();
    EXPECT_EQ(Control<QLabel>("statusPanel1")->text(), QStringLiteral("Länge W: 11.58"));
    EXPECT_EQ(Control<QLabel>("statusPanel2")->text(), QStringLiteral("Breite N: 48.14"));

    // This test sets neither 85 nor the 10:02 and 60 below, so they depend on the values the
    // fixture and form start with.
    EXPECT_EQ(form->HintFor(Control<QSlider>("trackbarBrightMax")), QStringLiteral("Maximale Helligkeit: 85"));
    EXPECT_EQ(form->HintFor(Control<QWidget>("pbChart")),
              QStringLiteral("Helligkeitskurve\nUhrzeit: 10:02\nAktuelle Helligkeit: 60\n"
                             "Sonnenaufgang heute: Unbekannt\n"
                             "Sonnenuntergang heute: Unbekannt"));
}

}  // namespace
