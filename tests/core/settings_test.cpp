/*
 * Runs ReadSettings and WriteSettings against real INI files and checks how a TAppState survives
 * the trip: which values fall back to defaults, which are narrowed or clamped, and what happens to
 * text the program did not write. The usual path is to put raw bytes at the fixture's path, read
 * them into a fresh state, perhaps change a field, write, and then compare the bytes or read them
 * into a second state. Two tables of file contents go through the same fixture as parameterised
 * suites. A locale is passed to each read and write, so the machine's own decimal separator cannot
 * change a result. The last tests make writing impossible and expect an error that names the path,
 * with existing files left as they were.
 */
#include "core/settings.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>

#include "fakes/unprivileged.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <utility>

namespace {

// GoogleTest builds a new fixture for each test, so every test starts with an empty folder and no
// settings file.
class SettingsTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running without a folder to work in.
    void SetUp() override { ASSERT_TRUE(FDir.isValid()); }

    // Opening with WriteOnly truncates, so each call replaces the whole file, and without text
    // mode the line endings land exactly as given. A failed ASSERT only leaves this helper; the
    // calling test goes on.
    void Put(const QByteArray& bytes) const {
        QFile file(FPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    // The marker keeps a file that is missing or cannot be opened apart from one that is empty.
    QByteArray Get() const {
        QFile file(FPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // Must stay declared before FPath, whose initializer asks this folder for its path: members
    // are initialized in order of declaration.
    QTemporaryDir FDir;
    // Not const, because one test points it into a subfolder so that Put and Get work there.
    QString FPath = FDir.filePath(QStringLiteral("Daylume.ini"));
};

// What a fresh program holds before it reads its settings: the window fields carry the form's
// design-time geometry, which the file only overrides when it has a value.
TAppState FreshState() {
    TAppState state;
    // Four different numbers, so that two fields swapped in reading or writing would show.
    state.WindowLeft = 10;
    state.WindowTop = 20;
    state.WindowWidth = 300;
    state.WindowHeight = 400;
    return state;
}

TEST_F(SettingsTest, MissingFileGivesDefaultsAndWritesFifteenKeys) {
    TAppState state = FreshState();
    // Values that are not the defaults, to show that a missing file resets these fields instead of
    // leaving what the state held. The window fields are the exception and keep the caller's
    // numbers.
    state.AutoProxy = false;
    state.ProxyServer = QStringLiteral("stale");
    ReadSettings(FPath, state, QLocale::c());

    EXPECT_EQ(state.WindowLeft, 10);
    EXPECT_EQ(state.WindowTop, 20);
    EXPECT_EQ(state.WindowWidth, 300);
    EXPECT_EQ(state.WindowHeight, 400);
    EXPECT_EQ(state.CheckInterval, 5);
    EXPECT_EQ(state.BrightnessMax, 85);
    EXPECT_EQ(state.BrightnessMin, 15);
    EXPECT_EQ(state.BrightnessNor, 25);
    EXPECT_EQ(state.UsingLCDLevel, 0);
    EXPECT_FALSE(state.StartMinimized);
    EXPECT_EQ(state.BatteryOption, 0);
    EXPECT_EQ(state.Geo.lat, 0.0f);
    EXPECT_EQ(state.Geo.long_, 0.0f);
    EXPECT_EQ(state.Geo.loc, QString());
    EXPECT_FALSE(state.ManualLocation);
    // True is held as -1, all bits set, yet it is written to the file as 1.
    EXPECT_EQ(state.AutoProxy.Bits(), -1);
    EXPECT_EQ(state.ProxyServer, QStringLiteral("None"));

    WriteSettings(FPath, state, QLocale::c());
    // Four, five, four and two keys make the fifteen. UsingLCDLevel and StartMinimized are read
    // from a file but not added to it.
    EXPECT_EQ(Get(),
              "[Application]\nPoxX=10\nPoxY=20\nPoxW=300\nPoxH=400\n"
              "[Brightness]\nInterval=5\nBrightnessMax=85\nBrightnessMin=15\nBrightnessNor=25\nBatteryOption=0\n"
              "[GeoInfo]\nLat=0\nLong=0\nLoc=\nManual=0\n"
              "[Proxy]\nAutoProxy=1\nProxyServer=None\n");
}

// The query, the slot layout and the interval list all go by the value read. A spacing the list
// does not offer held the panel at the lower limit all day while the list showed "5 Minutes".
TEST_F(SettingsTest, AnIntervalTheListDoesNotOfferIsUsedAndWrittenBackAsFive) {
    // The last two are offered spacings in unusual spelling: 0x2D is 2 * 16 + 13 = 45, and the
    // blanks around 10 are dropped.
    const std::pair<const char*, int> cases[] = {{"0", 5}, {"-5", 5},  {"1440", 5},  {"100000", 5}, {"25", 5},
                                                 {"1", 5}, {"60", 60}, {"0x2D", 45}, {" 10 ", 10}};
    for (const auto& [written, used] : cases) {
        Put(QByteArray("[Brightness]\nInterval=") + written + "\n");
        TAppState state = FreshState();
        ReadSettings(FPath, state, QLocale::c());
        EXPECT_EQ(state.CheckInterval, used) << written;
        WriteSettings(FPath, state, QLocale::c());
        // The line breaks on both sides pin the whole line; without the closing one, "Interval=5"
        // would also be found in "Interval=50".
        EXPECT_TRUE(Get().contains("\nInterval=" + QByteArray::number(used) + "\n")) << written << Get().constData();
    }
}

// One file content and the check for it. The check is a function so that each row looks only at
// the fields it is about.
struct TReadRow {
    const char* name;
    QByteArray file;
    std::function<void(const TAppState&)> check;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TReadRow. Without it a failing row would be shown as a dump of the struct's bytes.
void PrintTo(const TReadRow& row, std::ostream* os) {
    *os << row.name;
}

// Adds only the parameter interface, since SettingsTest already derives from testing::Test;
// TestWithParam would bring in a second Test base.
class SettingsReadTest : public SettingsTest, public ::testing::WithParamInterface<TReadRow> {};

TEST_P(SettingsReadTest, ReadsValueAsTheProgramHoldsIt) {
    Put(GetParam().file);
    TAppState state = FreshState();
    ReadSettings(FPath, state, QLocale::c());
    GetParam().check(state);
}

// The lambda at the end turns each row's name into part of the test's name, so names must be
// unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    SettingsValues, SettingsReadTest,
    ::testing::Values(
        TReadRow{"ByteKeepsLow8Bits", "[Brightness]\nBrightnessMin=300\nBrightnessMax=-1\n",
                 [](const TAppState& s) {
                     // Brightness is a byte: 300 = 256 + 44 leaves 44, and -1 leaves 255. Neither
                     // is clamped or replaced by the default.
                     EXPECT_EQ(s.BrightnessMin, 44);
                     EXPECT_EQ(s.BrightnessMax, 255);
                 }},
        TReadRow{"Hexadecimal", "[Brightness]\nInterval=0x0F\nBrightnessNor=$1E\n",
                 [](const TAppState& s) {
                     // Both prefixes mean base 16: 0x0F is 15 and $1E is 16 + 14 = 30.
                     EXPECT_EQ(s.CheckInterval, 15);
                     EXPECT_EQ(s.BrightnessNor, 30);
                 }},
        TReadRow{"IntegerBeyond32BitsGivesDefault", "[Brightness]\nInterval=2147483648\nBrightnessMin=99999999999\n",
                 [](const TAppState& s) {
                     EXPECT_EQ(s.CheckInterval, 5);
                     // The 32-bit range is checked before the value is cut to a byte: the low 8
                     // bits of 99999999999 alone would have given 255.
                     EXPECT_EQ(s.BrightnessMin, 15);
                 }},
        TReadRow{"IntegerWithTextOrEmptyGivesDefault", "[Brightness]\nInterval=12abc\nBrightnessMax=\n",
                 [](const TAppState& s) {
                     EXPECT_EQ(s.CheckInterval, 5);
                     // An empty number counts as missing and gives 85, not 0. Empty text is
                     // treated differently, see EmptyTextIsNotMissing.
                     EXPECT_EQ(s.BrightnessMax, 85);
                 }},
        TReadRow{"NegativeWindowPosition", "[Application]\nPoxX=-1280\nPoxH=0\n",
                 [](const TAppState& s) {
                     // A window may lie left of the screen's origin, so negative positions are
                     // kept. The 0 for the height is a value like any other, while the absent PoxY
                     // leaves the 20 from FreshState.
                     EXPECT_EQ(s.WindowLeft, -1280);
                     EXPECT_EQ(s.WindowTop, 20);
                     EXPECT_EQ(s.WindowHeight, 0);
                 }},
        TReadRow{"AnyNonZeroIsTrue", "[Proxy]\nAutoProxy=2\n",
                 [](const TAppState& s) { EXPECT_EQ(s.AutoProxy.Bits(), -1); }},
        TReadRow{"ZeroIsFalse", "[Proxy]\nAutoProxy=0\n", [](const TAppState& s) { EXPECT_FALSE(s.AutoProxy); }},
        TReadRow{"StartMinimizedIsAnApplicationSwitch", "[Application]\nStartMinimized=1\n",
                 [](const TAppState& s) { EXPECT_TRUE(s.StartMinimized); }},
        TReadRow{"BooleanTextGivesDefault", "[Proxy]\nAutoProxy=false\n",
                 [](const TAppState& s) { EXPECT_TRUE(s.AutoProxy); }},
        TReadRow{"CoordinatesAsFloats", "[GeoInfo]\nLat=48.85\nLong=-2.35E0\n",
                 [](const TAppState& s) {
                     // The f suffix matters: the field is a float, and the float nearest to 48.85
                     // does not equal the double 48.85.
                     EXPECT_EQ(s.Geo.lat, 48.85f);
                     EXPECT_EQ(s.Geo.long_, -2.35f);
                 }},
        TReadRow{"CoordinateNotANumberOrBeyondFloatGivesZero", "[GeoInfo]\nLat=abc\nLong=1e300\n",
                 [](const TAppState& s) {
                     EXPECT_EQ(s.Geo.lat, 0.0f);
                     // 1e300 fits a double but not a float, whose largest value is about 3.4e38;
                     // it must become 0 and not infinity.
                     EXPECT_EQ(s.Geo.long_, 0.0f);
                 }},
        TReadRow{"ManualLocation", "[GeoInfo]\nManual=1\n", [](const TAppState& s) { EXPECT_TRUE(s.ManualLocation); }},
        TReadRow{"QuotedTextKeepsInnerBlanks", "[GeoInfo]\nLoc=\"  Paris, France \"\n[Proxy]\nProxyServer='h:8080'\n",
                 [](const TAppState& s) {
                     // One pair of quotes, double or single, is taken off and the blanks inside it
                     // stay.
                     EXPECT_EQ(s.Geo.loc, QStringLiteral("  Paris, France "));
                     EXPECT_EQ(s.ProxyServer, QStringLiteral("h:8080"));
                 }},
        TReadRow{"EmptyTextIsNotMissing", "[Proxy]\nProxyServer=\n",
                 [](const TAppState& s) { EXPECT_EQ(s.ProxyServer, QString()); }},
        TReadRow{"BlanksCaseAndTabs", "  [ bRiGhTnEsS ]\r\n\tbrightnessmin \t=  40 \t\r\n  USINGLCDLEVEL=1\r\n",
                 [](const TAppState& s) {
                     // Section and key names match in any letter case, and blanks or tabs around
                     // names and values are ignored.
                     EXPECT_EQ(s.BrightnessMin, 40);
                     EXPECT_EQ(s.UsingLCDLevel, 1);
                 }},
        TReadRow{"DuplicateSectionsFirstWins",
                 "[Brightness]\nBrightnessMin=20\n[Brightness]\nBrightnessMin=30\nBrightnessMax=90\n",
                 [](const TAppState& s) {
                     EXPECT_EQ(s.BrightnessMin, 20);
                     // The second section is not merged in, even for a key the first one lacks: 90
                     // is ignored and the default stands.
                     EXPECT_EQ(s.BrightnessMax, 85);
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsTest, ForeignContentAndUsingLCDLevelAreKept) {
    Put("; written by hand\n"
        "[Application]\n"
        "PoxX=1\n"
        "Theme=dark\n"
        "\n"
        "[brightness]\n"
        "UsingLCDLevel=1\n"
        "BrightnessMin=300\n"
        "\n"
        "[Extra]\n"
        "Foo=bar\n"
        "[Proxy]\n"
        "AutoProxy=2\n");
    TAppState state = FreshState();
    ReadSettings(FPath, state, QLocale::c());
    EXPECT_EQ(state.UsingLCDLevel, 1);

    // Even a changed UsingLCDLevel stays as the user wrote it.
    state.UsingLCDLevel = 0;
    WriteSettings(FPath, state, QLocale::c());
    // Known values are replaced on their own lines as the program holds them: 300 became the byte
    // 44 and AutoProxy=2 became 1. Missing keys go to the end of their section, before the blank
    // line that closes it, and a missing section goes to the end of the file.
    EXPECT_EQ(Get(),
              "; written by hand\n"
              "[Application]\n"
              "PoxX=1\n"
              "Theme=dark\n"
              "PoxY=20\nPoxW=300\nPoxH=400\n"
              "\n"
              "[brightness]\n"
              "UsingLCDLevel=1\n"
              "BrightnessMin=44\n"
              "Interval=5\nBrightnessMax=85\nBrightnessNor=25\nBatteryOption=0\n"
              "\n"
              "[Extra]\n"
              "Foo=bar\n"
              "[Proxy]\n"
              "AutoProxy=1\n"
              "ProxyServer=None\n"
              "[GeoInfo]\nLat=0\nLong=0\nLoc=\nManual=0\n");
}

// Each external monitor has a section of its own, "[Monitor <id>]", with its offset (within
// -100..100) and whether it follows; a section whose id no monitor could have is someone else's.
TEST_F(SettingsTest, EachMonitorsSettingsAreASectionOfItsOwn) {
    Put("[Monitor DEL-A0F5-1]\nOffset=-20\nFollows=0\n[monitor ddcci8]\nOffset=500\n[Monitor bad id]\nOffset=3\n");
    TAppState state = FreshState();
    ReadSettings(FPath, state, QLocale::c());
    // The section "bad id" is not loaded, because its id contains a blank.
    ASSERT_EQ(state.Monitors.size(), 2u);
    EXPECT_EQ(state.Monitors.at(QStringLiteral("DEL-A0F5-1")).Offset, -20);
    EXPECT_FALSE(state.Monitors.at(QStringLiteral("DEL-A0F5-1")).Follows);
    // 500 is clamped to the upper end of the range, and the missing Follows counts as true.
    EXPECT_EQ(state.Monitors.at(QStringLiteral("ddcci8")).Offset, 100);
    EXPECT_TRUE(state.Monitors.at(QStringLiteral("ddcci8")).Follows);

    state.Monitors[QStringLiteral("new.one")] = {5, true};
    WriteSettings(FPath, state, QLocale::c());
    const QByteArray written = Get();
    // The clamped 100 replaces the 500 and the missing Follows joins its section, whose header
    // keeps its lower-case spelling. The section that is not a monitor's stays as it was.
    EXPECT_TRUE(
        written.startsWith("[Monitor DEL-A0F5-1]\nOffset=-20\nFollows=0\n[monitor ddcci8]\nOffset=100\n"
                           "Follows=1\n[Monitor bad id]\nOffset=3\n"))
        << written.constData();
    // A monitor without a section yet gets one at the very end, after the program's own sections.
    EXPECT_TRUE(written.endsWith("[Monitor new.one]\nOffset=5\nFollows=1\n")) << written.constData();
}

TEST_F(SettingsTest, DuplicateSectionsWritesGoToTheFirst) {
    Put("[Brightness]\nBrightnessMin=20\n[Brightness]\nBrightnessMin=30\nBrightnessMax=90\n");
    TAppState state = FreshState();
    ReadSettings(FPath, state, QLocale::c());
    WriteSettings(FPath, state, QLocale::c());
    // Missing keys are added to the first section, the one that reading uses, so the next read
    // finds them. The second section stays untouched.
    EXPECT_TRUE(Get().startsWith(
        "[Brightness]\nBrightnessMin=20\nInterval=5\nBrightnessMax=85\nBrightnessNor=25\nBatteryOption=0\n"
        "[Brightness]\nBrightnessMin=30\nBrightnessMax=90\n[Application]\n"));
}

TEST_F(SettingsTest, DecimalSeparatorFollowsTheLocale) {
    TAppState state = FreshState();
    state.Geo.lat = 48.85f;
    state.Geo.long_ = 1.5e-7f;
    WriteSettings(FPath, state, QLocale(QLocale::German));
    const QByteArray text = Get();
    EXPECT_TRUE(text.contains("\nLat=48,85\n")) << text.constData();
    // Small numbers are written out in full, without an exponent.
    EXPECT_TRUE(text.contains("\nLong=0,00000015\n")) << text.constData();

    TAppState german = FreshState();
    ReadSettings(FPath, german, QLocale(QLocale::German));
    EXPECT_EQ(german.Geo.lat, 48.85f);
    EXPECT_EQ(german.Geo.long_, 1.5e-7f);

    // Read under a locale with a decimal point the stored location is the same, not lost to zero.
    TAppState c = FreshState();
    // A value that is neither the default nor in the file, so a read that left the field alone
    // would be noticed.
    c.Geo.lat = 1.0f;
    ReadSettings(FPath, c, QLocale::c());
    EXPECT_EQ(c.Geo.lat, 48.85f);
    EXPECT_EQ(c.Geo.long_, 1.5e-7f);
}

// Reading and writing the file without a change leaves the coordinates as the user typed them.
TEST_F(SettingsTest, CoordinatesAreWrittenBackAsTheyWereRead) {
    // The float nearest to -74.006 is about -74.0059967, so writing it with a double's digits
    // would change the user's text.
    Put("[GeoInfo]\nLat=40.71\nLong=-74.006\n");
    TAppState state = FreshState();
    ReadSettings(FPath, state, QLocale::c());
    WriteSettings(FPath, state, QLocale::c());
    EXPECT_TRUE(Get().startsWith("[GeoInfo]\nLat=40.71\nLong=-74.006\n")) << Get().constData();
}

TEST_F(SettingsTest, Utf16FileStaysUtf16WithPlaceNameIntact) {
    const QString place = QStringLiteral("Škofja Loka, Žiri — 日本");
    QStringEncoder toUtf16(QStringConverter::Utf16LE);
    // The byte order mark is put in front by hand, because the encoder writes none unless it is
    // asked to.
    Put("\xFF\xFE" + QByteArray(toUtf16(QStringLiteral("[GeoInfo]\r\nLoc=") + place + QStringLiteral("\r\n"))));

    TAppState state = FreshState();
    ReadSettings(FPath, state, QLocale::c());
    EXPECT_EQ(state.Geo.loc, place);

    state.ProxyServer = QStringLiteral("Zürich:3128");
    WriteSettings(FPath, state, QLocale::c());
    const QByteArray bytes = Get();
    ASSERT_TRUE(bytes.startsWith("\xFF\xFE"));
    QStringDecoder fromUtf16(QStringConverter::Utf16LE);
    // Skips the two bytes of the byte order mark.
    const QString text = fromUtf16(QByteArrayView(bytes).sliced(2));
    // Only meaningful after the conversion to QString above, which is what runs the decoder.
    EXPECT_FALSE(fromUtf16.hasError());
    // The added keys take over the file's CRLF line endings as well as its encoding.
    EXPECT_TRUE(
        text.startsWith(QStringLiteral("[GeoInfo]\r\nLoc=") + place + QStringLiteral("\r\nLat=0\r\nLong=0\r\n")))
        << qPrintable(text);
    EXPECT_TRUE(text.endsWith(QStringLiteral("ProxyServer=Zürich:3128\r\n"))) << qPrintable(text);

    TAppState again = FreshState();
    ReadSettings(FPath, again, QLocale::c());
    EXPECT_EQ(again.Geo.loc, place);
    EXPECT_EQ(again.ProxyServer, QStringLiteral("Zürich:3128"));
}

// The content comes from a function, so the large ones are built when their test runs and not when
// the tests are registered.
struct TOddFileRow {
    const char* name;
    std::function<QByteArray()> make;
};

void PrintTo(const TOddFileRow& row, std::ostream* os) {
    *os << row.name;
}

class SettingsOddFileTest : public SettingsTest, public ::testing::WithParamInterface<TOddFileRow> {};

TEST_P(SettingsOddFileTest, ReadsDefaultsAndWritesSettingsThatReadBack) {
    Put(GetParam().make());
    TAppState state = FreshState();
    ReadSettings(FPath, state, QLocale::c());
    // None of the contents holds a usable value, so all three fields must come out as defaults.
    EXPECT_EQ(state.BrightnessMin, 15);
    EXPECT_EQ(state.CheckInterval, 5);
    EXPECT_EQ(state.ProxyServer, QStringLiteral("None"));

    // The new values have to be found again although the odd content may still stand in the file
    // around them.
    state.BrightnessMin = 7;
    state.Geo.loc = QStringLiteral("Lyon");
    state.ManualLocation = true;
    WriteSettings(FPath, state, QLocale::c());
    TAppState again = FreshState();
    ReadSettings(FPath, again, QLocale::c());
    EXPECT_EQ(again.BrightnessMin, 7);
    EXPECT_EQ(again.Geo.loc, QStringLiteral("Lyon"));
    EXPECT_TRUE(again.ManualLocation);
}

INSTANTIATE_TEST_SUITE_P(
    SettingsFiles, SettingsOddFileTest,
    ::testing::Values(TOddFileRow{"Empty", [] { return QByteArray(); }},
                      TOddFileRow{"BinaryGarbage",
                                  [] {
                                      // A fixed seed gives the same bytes in every run, since the
                                      // standard defines this generator's output.
                                      std::mt19937 random(7);
                                      QByteArray bytes(1 << 16, '\0');
                                      for (char& c : bytes) {
                                          c = static_cast<char>(random());
                                      }
                                      return bytes;
                                  }},
                      TOddFileRow{"HundredThousandCharacterLine", [] { return QByteArray(100000, '[') + "\n"; }},
                      TOddFileRow{"HundredThousandCharacterValue",
                                  [] {
                                      // The long text is a valid place name, but the hundred
                                      // thousand nines are beyond 32 bits, so BrightnessMin falls
                                      // back to 15.
                                      return "[GeoInfo]\nLoc=" + QByteArray(100000, 'x') +
                                             "\n[Brightness]\nBrightnessMin=" + QByteArray(100000, '9') + "\n";
                                  }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsTest, LineBreakInTextCannotAddSectionOrKey) {
    TAppState state = FreshState();
    state.BrightnessMin = 20;
    state.Geo.loc = QStringLiteral("Paris\n[Brightness]\nBrightnessMin=99");
    state.ProxyServer = QStringLiteral("proxy\r\n[Evil]\r\nx=1");
    WriteSettings(FPath, state, QLocale::c());
    // The count is the stricter check. The real [Brightness] is written before [GeoInfo] and the
    // first section wins, so a smuggled second one would not change the BrightnessMin read below.
    EXPECT_EQ(Get().count('\n'), 4 + 15);  // the four headers and the fifteen keys, nothing more

    TAppState again = FreshState();
    ReadSettings(FPath, again, QLocale::c());
    EXPECT_EQ(again.BrightnessMin, 20);
    EXPECT_EQ(again.Geo.loc, QStringLiteral("Paris [Brightness] BrightnessMin=99"));
    // Each line break character becomes one blank, so "\r\n" leaves two.
    EXPECT_EQ(again.ProxyServer, QStringLiteral("proxy  [Evil]  x=1"));
}

// The message must name the file so the user can fix it.
void ExpectWriteRefused(const QString& path, const TAppState& state) {
    try {
        WriteSettings(path, state, QLocale::c());
        // Reached only when the write went through; the failure is recorded without ending the
        // test.
        ADD_FAILURE() << "no ESettingsError";
    } catch (const ESettingsError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Unable to write to ") + path);
        // The what() text is the same message in UTF-8.
        EXPECT_EQ(std::string(e.what()), e.Message().toStdString());
    }
}

TEST_F(SettingsTest, ParentThatIsAFileGivesError) {
    Put("[Brightness]\nBrightnessMin=20\n");
    // The settings file itself stands where a folder would be needed, so no file can be created
    // below it.
    ExpectWriteRefused(FPath + QStringLiteral("/Daylume.ini"), FreshState());
    EXPECT_EQ(Get(), "[Brightness]\nBrightnessMin=20\n");
}

TEST_F(SettingsTest, FolderWithoutWritePermissionGivesErrorAndKeepsFile) {
    const QString folder = FDir.filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(folder));
    FPath = folder + QStringLiteral("/Daylume.ini");
    const QByteArray original = "[Brightness]\nBrightnessMin=20\n";
    // The file has to be created before the folder is locked, since adding a file needs write
    // permission on the folder.
    Put(original);
    const auto readable =
        QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther | QFileDevice::ExeOther;
    // QTemporaryDir makes its folder for the owner alone; other users need read and search
    // permission on it to reach the subfolder.
    ASSERT_TRUE(QFile::setPermissions(FDir.path(), readable | QFileDevice::WriteOwner));
    ASSERT_TRUE(QFile::setPermissions(folder, readable));
    // The file itself may be written by anyone: only the folder refuses.
    ASSERT_TRUE(QFile::setPermissions(
        FPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther | QFileDevice::WriteOther));

    const QString path = FPath;
    // Permission bits do not stop root, so the write has to be tried without privileges. The
    // outcome comes back as a bool, and the path is captured by value.
    EXPECT_TRUE(RunUnprivileged([path] {
        TAppState state = FreshState();
        ReadSettings(path, state, QLocale::c());
        state.BrightnessMin = 60;
        try {
            WriteSettings(path, state, QLocale::c());
        } catch (const ESettingsError& e) {
            // The failed write must also leave the changed value in the state.
            return state.BrightnessMin == 60 && e.Message() == QStringLiteral("Unable to write to ") + path;
        }
        return false;
    }));
    // Gives the write permission back, so that the temporary folder can be emptied and removed.
    QFile::setPermissions(folder, readable | QFileDevice::WriteOwner);

    EXPECT_EQ(Get(), original);
    // Hidden files are listed too, so a temporary file left behind by the failed write would show
    // up.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Daylume.ini")});
}

}  // namespace
