/*
 * Runs the INI reader and writer on real files in a temporary folder and judges the result mostly
 * by the exact bytes on disk. The usual path is that Put lays down the starting bytes, a TIniFile
 * is built on that path, reads or Write calls go to it, UpdateFile takes the changes to disk, and
 * Get fetches the bytes for comparison. Put must come before the object and UpdateFile before Get.
 * Tables of rows drive the suites for reading, placement, encodings, line endings and numbers,
 * while single tests cover limits, odd files and refused writes. Where a file must read back the
 * same, a second TIniFile on the same path is compared with the first.
 */
#include "core/ini_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTemporaryDir>

#include "fakes/file_size_limit.h"
#include "fakes/unprivileged.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include <sys/stat.h>

namespace {

// A text that no row stores as a value, so getting it back means that the key was not found. An
// empty value is told apart from a missing key this way: "k=" has to give "" and not this.
const QString Def = QStringLiteral("<default>");

// googletest builds a new fixture for each test and each row, so every one starts with an empty
// folder of its own and none sees another's files.
class IniFileTest : public ::testing::Test {
protected:
    // A fatal failure here makes googletest skip the test body, so no test runs on a folder that
    // could not be created.
    void SetUp() override { ASSERT_TRUE(FDir.isValid()); }

    // Only joins the names and creates nothing; a name may hold folders that do not exist yet, as
    // "a/b/new.ini" does.
    QString Path(const QString& name = QStringLiteral("test.ini")) const { return FDir.filePath(name); }

    // WriteOnly truncates, so the file holds exactly these bytes afterwards. There is no Text
    // flag, which leaves CR and LF as given, and the QFile closes on return, so the bytes are out
    // before a TIniFile looks at them.
    void Put(const QByteArray& bytes, const QString& name = QStringLiteral("test.ini")) const {
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    // A file that cannot be opened gives "<missing>" rather than an empty array, so a comparison
    // with the expected bytes tells an absent file from an empty one.
    QByteArray Get(const QString& name = QStringLiteral("test.ini")) const {
        QFile file(Path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir FDir;
};

// ---- Reading ----

struct TReadRow {
    // Also becomes the last part of the test's name, so it must be unique in its table and made of
    // letters, digits and underscores.
    const char* name;
    // Raw bytes rather than a QString, so that a row can hold CR LF and sequences that are not
    // valid UTF-8.
    QByteArray file;
    QString expected;  // ReadString("S", "k", Def)
};

// Found by googletest through the argument's type; without it a failing row would be shown as a
// dump of the struct's bytes. The other row types have one for the same reason.
void PrintTo(const TReadRow& row, std::ostream* os) {
    *os << row.name;
}

class IniFileReadTest : public IniFileTest, public ::testing::WithParamInterface<TReadRow> {};

TEST_P(IniFileReadTest, ReadsValueOfFirstMatchingKeyInFirstMatchingSection) {
    Put(GetParam().file);
    const TIniFile ini(Path());
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("k"), Def), GetParam().expected);
}

// Trimming comes before unquoting, and just one matching pair goes: ""x"" becomes "x" with its
// quotes. The first section that matches is the only one searched, so with k in a second [s] the
// default comes back. The header "[S]]" names a section "S]", which is why k is taken from the [S]
// after it and gives "w".
INSTANTIATE_TEST_SUITE_P(IniRules, IniFileReadTest,
                         ::testing::Values(TReadRow{"BlanksAndTabsTrimmed", "[S]\nk= \t v  w \t\n", "v  w"},
                                           TReadRow{"DoubleQuotesRemoved", "[S]\nk=\" a b \"\n", " a b "},
                                           TReadRow{"SingleQuotesRemoved", "[S]\nk='x'\n", "x"},
                                           TReadRow{"QuotesRemovedAfterTrimming", "[S]\nk=  'x'  \n", "x"},
                                           TReadRow{"OnlyOnePairOfQuotesRemoved", "[S]\nk=\"\"x\"\"\n", "\"x\""},
                                           TReadRow{"MismatchedQuotesKept", "[S]\nk=\"x'\n", "\"x'"},
                                           TReadRow{"LoneQuoteKept", "[S]\nk=\"\n", "\""},
                                           TReadRow{"EmptyValueIsNotMissing", "[S]\nk=\n", ""},
                                           TReadRow{"FirstEqualsSignSplits", "[S]\nk=a=b\n", "a=b"},
                                           TReadRow{"NamesIgnoreCaseAndBlanks", "  [ s ]  \n\t K \t= v\n", "v"},
                                           TReadRow{"FirstKeyWins", "[S]\nk=1\nk=2\n", "1"},
                                           TReadRow{"FirstSectionWins", "[S]\nk=1\n[S]\nk=2\n", "1"},
                                           TReadRow{"LaterDuplicateSectionNotSearched", "[S]\na=1\n[s]\nk=2\n", Def},
                                           TReadRow{"KeyOfAnotherSectionNotFound", "[T]\nk=1\n[S]\nother=2\n", Def},
                                           TReadRow{"KeyBeforeAnySectionNotFound", "k=1\n[S]\n", Def},
                                           TReadRow{"CommentIsNoKey", "[S]\n;k=1\n", Def},
                                           TReadRow{"LineWithoutEqualsIsNoKey", "[S]\nk\n", Def},
                                           TReadRow{"CrLfEndingsNotPartOfValue", "[S]\r\nk=v\r\n", "v"},
                                           TReadRow{"MissingFinalLineBreak", "[S]\nk=v", "v"},
                                           // Valid UTF-8 up to a sequence cut off by the end of the file.
                                           TReadRow{"CutUtf8SequenceMeansLatin1", "[S]\nk=caf\xC3", "cafÃ"},
                                           TReadRow{"CommentAfterSectionHeader", "[S] ; mine\nk=v\n", "v"},
                                           TReadRow{"SectionNameRunsToTheLastBracket", "[S]]\nk=v\n[S]\nk=w\n", "w"},
                                           TReadRow{"EmptyFile", "", Def}),
                         [](const auto& info) { return std::string(info.param.name); });

// A settings path that is no regular file (a device that never ends, a pipe nobody writes) or a
// file far larger than settings are is not read: its settings read as defaults, at once, and
// nothing is written over it.
TEST_F(IniFileTest, WhatIsNoSettingsFileIsNotReadAndNotWrittenOver) {
    // Opening a pipe for reading normally blocks until somebody opens it for writing, so a plain
    // open of this path would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(Path(QStringLiteral("pipe.ini"))).constData(), 0600), 0);
    // The section and key take 8 bytes and the filler MaxFileBytes, so the file is 8 bytes over
    // the limit. The key stands at the front on purpose: reading just the first part of the file
    // would find "v" and fail the check for the default.
    Put("[S]\nk=v\n" + QByteArray(TIniFile::MaxFileBytes, ';'), QStringLiteral("large.ini"));
    for (const QString& path :
         {QStringLiteral("/dev/zero"), Path(QStringLiteral("pipe.ini")), Path(QStringLiteral("large.ini"))}) {
        SCOPED_TRACE(path.toStdString());
        TIniFile ini(path);
        EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("k"), Def), Def);
        ini.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("w"));
        // The WriteString before it leaves a change to be written, so false here is a refusal and
        // not a write with nothing to do.
        EXPECT_FALSE(ini.UpdateFile());
    }
    // The same size as before shows that the large file was neither replaced by the one new key
    // nor appended to.
    EXPECT_EQ(QFileInfo(Path(QStringLiteral("large.ini"))).size(), TIniFile::MaxFileBytes + 8);
}

// A write that cannot be completed (the disk full; here the process may write no file beyond 64
// bytes) leaves the old file as it was, and says it failed.
TEST_F(IniFileTest, AWriteThatCannotBeCompletedLeavesTheOldFile) {
    // These 21 bytes lie under the limit of 64, while the new content needs 228: the old 21, then
    // 4 for "[S]" and its line break, 2 for "k=", 200 for the value and 1 for the last break.
    const QByteArray old = "; mine\n[Mine]\nkept=1\n";
    Put(old);
    TIniFile ini(Path());
    ini.WriteString(QStringLiteral("S"), QStringLiteral("k"), QString(200, u'v'));
    bool written = true;
    {
        // The limit lives only as long as this block, since the second UpdateFile below has to
        // write all 228 bytes; the result is kept outside for that reason.
        const TFileSizeLimit full(64);
        ASSERT_TRUE(full.Set());
        written = ini.UpdateFile();
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(Get(), old);
    EXPECT_TRUE(ini.UpdateFile()) << "the next write tries again";
    // The new section is appended at the end, so the old bytes must still be the start of the
    // file.
    EXPECT_TRUE(Get().startsWith(old));
}

// Neither the folder nor the file exists; building the object on such a path is allowed and
// reading gives the default.
TEST_F(IniFileTest, MissingFileReadsAsEmpty) {
    const TIniFile ini(Path(QStringLiteral("none/none.ini")));
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("k"), Def), Def);
}

TEST_F(IniFileTest, ValueCutAt2047CharactersAfterQuotesAreRemoved) {
    const QByteArray longValue(3000, 'x');
    // With its quotes this value is 2051 characters long. Cutting first would leave the opening
    // quote and 2046 letters with no closing quote to match, so the 2047 letters expected below
    // prove that the quotes go first.
    const QByteArray quoted = '"' + QByteArray(2049, 'y') + '"';
    Put("[S]\nplain=" + longValue + "\nquoted=" + quoted + "\n");
    const TIniFile ini(Path());
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("plain"), Def), QString(2047, u'x'));
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("quoted"), Def), QString(2047, u'y'));
}

TEST_F(IniFileTest, CutNeverSplitsASurrogatePair) {
    // 2046 letters, then a character outside the BMP whose second half would be unit 2048.
    Put("[S]\nk=" + QByteArray(2046, 'a') + "\xF0\x9F\x98\x80" + "tail\n");
    const QString value = TIniFile(Path()).ReadString(QStringLiteral("S"), QStringLiteral("k"), Def);
    // The pair would take units 2047 and 2048, so the cut steps back to 2046 units instead of
    // ending on half a character.
    EXPECT_EQ(value, QString(2046, u'a'));
}

// ---- Writing: where lines go ----

struct TWriteRow {
    const char* name;
    QByteArray before;
    // Passed to WriteString as it stands, and may differ in case from the header in the file.
    QString section;
    QString key;
    QString value;
    // The whole file, so a row also checks that the lines around the written one are untouched.
    QByteArray after;
};

void PrintTo(const TWriteRow& row, std::ostream* os) {
    *os << row.name;
}

class IniFileWriteTest : public IniFileTest, public ::testing::WithParamInterface<TWriteRow> {};

TEST_P(IniFileWriteTest, PlacesWrittenLineAndKeepsTheRest) {
    const TWriteRow& row = GetParam();
    Put(row.before);
    TIniFile ini(Path());
    ini.WriteString(row.section, row.key, row.value);
    ASSERT_TRUE(ini.UpdateFile());
    EXPECT_EQ(Get(), row.after);
}

// A replaced line is rewritten in full, so "  K = old" becomes "k=new", while the header found by
// "s" keeps its spelling "[S]". A comment counts as a filled line: c=3 goes below "; note" and
// above the blank lines that part the sections. In the last row each line break character turns
// into one blank, so CR LF gives two; kept as a break, it would let a value open a section of its
// own.
INSTANTIATE_TEST_SUITE_P(
    IniPlacement, IniFileWriteTest,
    ::testing::Values(
        TWriteRow{"ExistingKeyReplacedWithNameAsPassed", "; top\n[S]\n  K = old\nz=1\n", "s", "k", "new",
                  "; top\n[S]\nk=new\nz=1\n"},
        TWriteRow{"NewKeyAfterLastFilledLineOfSection", "[S]\na=1\n; note\n\n\n[T]\nb=2\n", "S", "c", "3",
                  "[S]\na=1\n; note\nc=3\n\n\n[T]\nb=2\n"},
        TWriteRow{"NewKeyRightAfterHeaderOfEmptySection", "[S]\n\n[T]\n", "S", "c", "3", "[S]\nc=3\n\n[T]\n"},
        TWriteRow{"NewKeyGoesToFirstOfDuplicateSections", "[S]\na=1\n[S]\nc=9\n", "S", "c", "3",
                  "[S]\na=1\nc=3\n[S]\nc=9\n"},
        TWriteRow{"NewSectionAppendedAfterTrailingBlankLines", "[T]\nb=2\n\n", "S", "c", "3", "[T]\nb=2\n\n[S]\nc=3\n"},
        TWriteRow{"NewSectionAfterFileWithoutFinalLineBreak", "[T]\nb=2", "S", "c", "3", "[T]\nb=2\n[S]\nc=3\n"},
        TWriteRow{"NewSectionInEmptyFile", "", "S", "c", "3", "[S]\nc=3\n"},
        TWriteRow{"CrLfFileGetsCrLfLines", "[S]\r\na=1\r\n", "T", "b", "2", "[S]\r\na=1\r\n[T]\r\nb=2\r\n"},
        TWriteRow{"LineBreaksInValueBecomeBlanks", "[S]\n", "S", "k", "x\n[Evil]\r\ny=1", "[S]\nk=x [Evil]  y=1\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// UpdateFile has to succeed although neither "a" nor "b" exists. The keys stand in the order they
// were written, booleans as 1 and 0, and a new file gets LF line breaks.
TEST_F(IniFileTest, NewFileAndItsMissingFoldersAreCreated) {
    const QString path = Path(QStringLiteral("a/b/new.ini"));
    TIniFile ini(path);
    ini.WriteInteger(QStringLiteral("S"), QStringLiteral("n"), -42);
    ini.WriteBool(QStringLiteral("S"), QStringLiteral("on"), true);
    ini.WriteBool(QStringLiteral("S"), QStringLiteral("off"), false);
    ASSERT_TRUE(ini.UpdateFile());
    EXPECT_EQ(Get(QStringLiteral("a/b/new.ini")), "[S]\nn=-42\non=1\noff=0\n");
}

// ---- Encodings ----

struct TEncodingRow {
    const char* name;
    QStringConverter::Encoding encoding;
    // The byte order mark expected at the start of the file, empty for a file that has none.
    QByteArray bom;
    const char* lineBreak;
};

void PrintTo(const TEncodingRow& row, std::ostream* os) {
    *os << row.name;
}

class IniFileEncodingTest : public IniFileTest, public ::testing::WithParamInterface<TEncodingRow> {
protected:
    // The text with the row's line breaks, encoded as the row says and led by its mark.
    QByteArray Encode(QString text) const {
        // Done before encoding, so that in UTF-16 the line breaks also become two-byte units.
        text.replace(u'\n', QString::fromLatin1(GetParam().lineBreak));
        // QStringEncoder writes no mark by default, which is why the row's mark is put in front by
        // hand.
        QStringEncoder encoder(GetParam().encoding);
        return GetParam().bom + QByteArray(encoder(text));
    }
};

TEST_P(IniFileEncodingTest, FileKeepsEncodingMarkAndLineBreaks) {
    Put(Encode(QStringLiteral("[S]\nplace=Zürich\n")));

    TIniFile ini(Path());
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("place"), Def), QStringLiteral("Zürich"));
    ini.WriteString(QStringLiteral("S"), QStringLiteral("other"), QStringLiteral("Ærøskøbing"));
    ASSERT_TRUE(ini.UpdateFile());

    // The expected bytes come from the same Encode as the input, so the mark must be there once,
    // or not at all, and the added line must have the file's encoding and line break.
    EXPECT_EQ(Get(), Encode(QStringLiteral("[S]\nplace=Zürich\nother=Ærøskøbing\n")));
}

INSTANTIATE_TEST_SUITE_P(IniEncodings, IniFileEncodingTest,
                         ::testing::Values(TEncodingRow{"Utf8", QStringConverter::Utf8, "", "\n"},
                                           TEncodingRow{"Utf8CrLf", QStringConverter::Utf8, "", "\r\n"},
                                           TEncodingRow{"Utf8Bom", QStringConverter::Utf8, "\xEF\xBB\xBF", "\n"},
                                           TEncodingRow{"Utf16LE", QStringConverter::Utf16LE, "\xFF\xFE", "\r\n"},
                                           TEncodingRow{"Utf16BE", QStringConverter::Utf16BE, "\xFE\xFF", "\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(IniFileTest, LatinOneFileWithBinaryBytesReadsBackAsTheSameText) {
    // Not valid UTF-8: read as Latin-1, so every byte of the untouched lines must survive as the
    // character it was read as.
    QByteArray garbage;
    for (int i = 0; i < 256; ++i) {
        // CR and LF would split the garbage into several lines; the other 254 byte values stay
        // together on one.
        if (i != '\n' && i != '\r') {
            garbage += static_cast<char>(i);
        }
    }
    Put("[S]\n" + garbage + "\n");
    TIniFile ini(Path());
    ini.WriteInteger(QStringLiteral("S"), QStringLiteral("k"), 1);
    ASSERT_TRUE(ini.UpdateFile());
    // Saving turns the file into UTF-8: each byte from 0x80 up becomes two, and the lower ones
    // stay as they are.
    EXPECT_EQ(Get(), "[S]\n" + QString::fromLatin1(garbage).toUtf8() + "\nk=1\n");
    // A new object has to recognise the saved file as UTF-8 and arrive at the same lines; reading
    // it as Latin-1 once more would double the characters above 0x7F.
    EXPECT_EQ(TIniFile(Path()).Lines(), ini.Lines());
}

// ---- Round trips: what was read and written reads back the same, every line with its own ending ----

struct TRoundTripRow {
    const char* name;
    QByteArray before;
    QString value;  // written to [S] k
    QByteArray after;
};

void PrintTo(const TRoundTripRow& row, std::ostream* os) {
    *os << row.name;
}

class IniFileRoundTripTest : public IniFileTest, public ::testing::WithParamInterface<TRoundTripRow> {};

// Checks two things that can fail apart: the bytes on disk, and that a new object gets from them
// the same lines as the object that wrote them.
TEST_P(IniFileRoundTripTest, WrittenFileReadsBackAsItWasInMemory) {
    const TRoundTripRow& row = GetParam();
    Put(row.before);
    TIniFile ini(Path());
    ini.WriteString(QStringLiteral("S"), QStringLiteral("k"), row.value);
    ASSERT_TRUE(ini.UpdateFile());
    EXPECT_EQ(Get(), row.after);
    EXPECT_EQ(TIniFile(Path()).Lines(), ini.Lines());
}

// In the first row \xFF makes the whole file Latin-1, so C3 A9 is two characters and is saved as
// C3 83 C2 A9. An added line takes the file's first line break, CR LF in
// "AddedLineTakesFirstLineBreak" although the line above it ends in LF. A CR at the very end is no
// complete break: it gets its LF before a line is added, and a key added to that last section then
// ends the file without a break, whereas a new section ends with one.
INSTANTIATE_TEST_SUITE_P(
    IniRoundTrips, IniFileRoundTripTest,
    ::testing::Values(
        // Without the \xFF the rest is valid UTF-8, which must not turn "Ã©" into "é".
        TRoundTripRow{"LatinOneWrittenAsUtf8", "[S]\nx=\xC3\xA9\nk=\xFF\n", "1", "[S]\nx=\xC3\x83\xC2\xA9\nk=1\n"},
        TRoundTripRow{"LatinOneTakesAnyCharacter", "[S]\r\nplace=Z\xFCrich\r\n", "\u0141\u00F3d\u017A",
                      "[S]\r\nplace=Z\xC3\xBCrich\r\nk=\xC5\x81\xC3\xB3"
                      "d\xC5\xBA\r\n"},
        TRoundTripRow{"CrLfLineInLfFileKept", "[S]\nx=a\r\nk=0\n", "1", "[S]\nx=a\r\nk=1\n"},
        TRoundTripRow{"CrBeforeCrLfInLfFileKept", "[S]\nx=a\r\r\nk=0\n", "1", "[S]\nx=a\r\r\nk=1\n"},
        TRoundTripRow{"LfLinesInCrLfFileKept", "[S]\r\nx=a\nk=0\r\n\n", "1", "[S]\r\nx=a\nk=1\r\n\n"},
        TRoundTripRow{"TrailingCrKept", "[S]\nk=0\nx=a\r", "1", "[S]\nk=1\nx=a\r"},
        TRoundTripRow{"ReplacedLastLineKeepsTrailingCr", "[S]\r\nk=0\r", "1", "[S]\r\nk=1\r"},
        TRoundTripRow{"TrailingCrCompletedBeforeAddedLine", "[S]\nx=a\r", "1", "[S]\nx=a\r\nk=1"},
        TRoundTripRow{"AddedLineTakesFirstLineBreak", "[S]\r\nx=a\n", "1", "[S]\r\nx=a\nk=1\r\n"},
        TRoundTripRow{"AddedSectionAfterTrailingCr", "[T]\nx=a\r", "1", "[T]\nx=a\r\n[S]\nk=1\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Numbers ----

struct TReadFloatRow {
    const char* name;
    QString text;
    QLocale locale;
    double expected;  // Def for a refused value
};

void PrintTo(const TReadFloatRow& row, std::ostream* os) {
    *os << row.name;
}

// Equal to none of the numbers the rows expect, so it can only stand for a refused text.
constexpr double FloatDef = -99.0;

class IniFileReadFloatTest : public IniFileTest, public ::testing::WithParamInterface<TReadFloatRow> {};

// The text is stored as UTF-8 because the Arabic separator U+066B does not exist in Latin-1.
TEST_P(IniFileReadFloatTest, ReadsLocaleDecimalOrDefault) {
    Put("[S]\nf=" + GetParam().text.toUtf8() + "\n");
    const TIniFile ini(Path());
    EXPECT_DOUBLE_EQ(ini.ReadFloat(QStringLiteral("S"), QStringLiteral("f"), FloatDef, GetParam().locale),
                     GetParam().expected);
}

// The locales are fixed and passed in, so the results do not depend on the settings of the machine
// that runs the tests.
const QLocale C = QLocale::c();
const QLocale German(QLocale::German);
// A decimal separator of its own, neither point nor comma.
const QLocale Arabic(QLocale::Arabic, QLocale::Egypt);

// Point and comma are both read as the decimal separator under C and German, so "48,85" gives
// 48.85 in either. Group separators therefore cannot be allowed: "1,000.5" has two separators and
// is refused, not read as 1000.5. U+066B counts only in the locale that uses it. A number too
// small for a double, 1e-400, becomes 0, but one too large, 1e400, is refused.
INSTANTIATE_TEST_SUITE_P(
    IniNumbers, IniFileReadFloatTest,
    ::testing::Values(
        TReadFloatRow{"Plain", "48.85", C, 48.85}, TReadFloatRow{"SignAndExponent", "-1.5e3", C, -1500.0},
        TReadFloatRow{"PlusAndShortExponent", "+1E-6", C, 1e-6},
        TReadFloatRow{"QuotedAndBlanks", " \"7.25\" ", C, 7.25}, TReadFloatRow{"NoIntegerDigits", ".5", C, 0.5},
        TReadFloatRow{"NoFractionDigits", "5.", C, 5.0}, TReadFloatRow{"UnderflowIsZero", "1e-400", C, 0.0},
        TReadFloatRow{"OverflowRefused", "1e400", C, FloatDef}, TReadFloatRow{"NotANumberRefused", "nan", C, FloatDef},
        TReadFloatRow{"InfinityRefused", "inf", C, FloatDef}, TReadFloatRow{"LettersRefused", "abc", C, FloatDef},
        TReadFloatRow{"EmptyRefused", "", C, FloatDef}, TReadFloatRow{"SeparatorAloneRefused", ".", C, FloatDef},
        TReadFloatRow{"ExponentWithoutDigitsRefused", "1e", C, FloatDef},
        TReadFloatRow{"TrailingTextRefused", "1.5x", C, FloatDef},
        TReadFloatRow{"HexadecimalRefused", "0x10", C, FloatDef}, TReadFloatRow{"CommaReadInC", "48,85", C, 48.85},
        TReadFloatRow{"TwoSeparatorsRefused", "48,8.5", C, FloatDef},
        TReadFloatRow{"GroupSeparatorRefused", "1,000.5", C, FloatDef},
        TReadFloatRow{"CommaInGerman", "48,85", German, 48.85},
        TReadFloatRow{"ExponentInGerman", "1,5E2", German, 150.0},
        TReadFloatRow{"PointReadInGerman", "48.85", German, 48.85},
        TReadFloatRow{"GroupSeparatorRefusedInGerman", "1.000,5", German, FloatDef},
        TReadFloatRow{"OwnSeparatorInArabic", "1\u066b5", Arabic, 1.5},
        TReadFloatRow{"OwnSeparatorElsewhereRefused", "1\u066b5", C, FloatDef}),
    [](const auto& info) { return std::string(info.param.name); });

struct TWriteFloatRow {
    const char* name;
    // A float, not a double: 40.71f is about 40.7099991 as a double, and "40.71" comes out only if
    // the digits are the shortest that identify the float.
    float value;
    QLocale locale;
    QByteArray expected;
};

void PrintTo(const TWriteFloatRow& row, std::ostream* os) {
    *os << row.name;
}

class IniFileWriteFloatTest : public IniFileTest, public ::testing::WithParamInterface<TWriteFloatRow> {};

// No file is there beforehand, so the section and its one line are the entire content.
TEST_P(IniFileWriteFloatTest, WritesTheShortestPlainDecimal) {
    TIniFile ini(Path());
    ini.WriteFloat(QStringLiteral("S"), QStringLiteral("f"), GetParam().value, GetParam().locale);
    ASSERT_TRUE(ini.UpdateFile());
    EXPECT_EQ(Get(), "[S]\nf=" + GetParam().expected + "\n");
}

// No exponent may appear even for small values: 1.5e-7 is written out as 0.00000015, with the
// locale's own separator in place of the point.
INSTANTIATE_TEST_SUITE_P(IniNumbers, IniFileWriteFloatTest,
                         ::testing::Values(TWriteFloatRow{"Latitude", 40.71f, C, "40.71"},
                                           TWriteFloatRow{"NegativeLongitude", -74.006f, C, "-74.006"},
                                           TWriteFloatRow{"Integral", -3.0f, C, "-3"},
                                           TWriteFloatRow{"Zero", 0.0f, C, "0"},
                                           TWriteFloatRow{"SmallWithoutExponent", 1.5e-7f, C, "0.00000015"},
                                           TWriteFloatRow{"Bound", 180.0f, C, "180"},
                                           TWriteFloatRow{"GermanComma", 48.85f, German, "48,85"},
                                           TWriteFloatRow{"GermanSmall", -2.5e-7f, German, "-0,00000025"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Whatever float is written reads back as that float, under either separator.
TEST_F(IniFileTest, WrittenFloatsReadBackUnchanged) {
    // Everything here happens in one object without UpdateFile; each value replaces the one before
    // it under the same key.
    TIniFile ini(Path());
    std::vector<float> values{std::numeric_limits<float>::max(), std::numeric_limits<float>::denorm_min(),
                              std::numeric_limits<float>::min(), 180.0f, -90.0f};
    // Floats from a millionth of a degree to 180 degrees, some two hundred thousand representable values
    // apart, with both signs.
    for (std::uint32_t bits = std::bit_cast<std::uint32_t>(1e-6f); bits <= std::bit_cast<std::uint32_t>(180.0f);
         bits += 200003) {
        // The bit patterns of positive floats, taken as integers, rise with their values, so
        // stepping through the bits covers small and large magnitudes alike. The range gives some
        // 1150 patterns, each used with both signs.
        values.push_back(std::bit_cast<float>(bits));
        values.push_back(-std::bit_cast<float>(bits));
    }
    for (const QLocale& locale : {C, German}) {
        for (const float value : values) {
            ini.WriteFloat(QStringLiteral("S"), QStringLiteral("f"), value, locale);
            // No tested value is -1000, so a text that was refused cannot pass for a correct one.
            const double read = ini.ReadFloat(QStringLiteral("S"), QStringLiteral("f"), -1000.0, locale);
            // The double read from "40.71" is not the double value of 40.71f; only after rounding
            // back to float do the two have to be equal.
            ASSERT_EQ(static_cast<float>(read), value)
                << ini.ReadString(QStringLiteral("S"), QStringLiteral("f"), {}).toStdString();
        }
    }
}

// ---- Files that are not what they should be ----

TEST_F(IniFileTest, RandomBytesNeitherCrashNorHang) {
    // The fixed seed gives the same bytes in every run, so a failure can be repeated.
    std::mt19937 random(20240601);
    QByteArray garbage(1 << 16, '\0');
    for (char& c : garbage) {
        c = static_cast<char>(random());
    }
    Put(garbage);
    TIniFile ini(Path());
    // Depends on the seed: these bytes happen to hold no key k in a section S. Another seed would
    // need this checked again.
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("k"), Def), Def);
    ini.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v"));
    ASSERT_TRUE(ini.UpdateFile());
    // The random bytes are kept around the new key, so a new object has to find it among them.
    EXPECT_EQ(TIniFile(Path()).ReadString(QStringLiteral("S"), QStringLiteral("k"), Def), QStringLiteral("v"));
}

TEST_F(IniFileTest, HundredThousandCharacterLinesAreHandled) {
    const QByteArray longLine(100000, 'z');
    Put(longLine + "\n[S]\n" + longLine + "\nk=" + longLine + "\n");
    TIniFile ini(Path());
    // The limit of 2047 applies to what ReadString returns, not to the stored line, which the
    // check of the bytes below expects back with all its 100000 characters.
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("k"), Def).size(), 2047);
    ini.WriteString(QStringLiteral("S"), QStringLiteral("n"), QStringLiteral("1"));
    ASSERT_TRUE(ini.UpdateFile());
    EXPECT_EQ(Get(), longLine + "\n[S]\n" + longLine + "\nk=" + longLine + "\nn=1\n");
}

// ---- Refused writes ----

TEST_F(IniFileTest, ParentThatIsAFileRefusesTheWrite) {
    // A plain file stands where the parent folder should be, so the folder cannot be made; the
    // write must fail without removing that file to make room.
    Put("not a folder", QStringLiteral("file"));
    TIniFile ini(Path(QStringLiteral("file/test.ini")));
    ini.WriteInteger(QStringLiteral("S"), QStringLiteral("k"), 1);
    EXPECT_FALSE(ini.UpdateFile());
    EXPECT_EQ(Get(QStringLiteral("file")), "not a folder");
}

TEST_F(IniFileTest, FileThatCannotBeReadIsNotReplaced) {
    // Written by the user but not readable: replacing it with our keys alone would lose the rest.
    Put("[Mine]\nkeep=1\n");
    // Rights are given to the owner and to others, so the test works whichever of them the lambda
    // runs as. The folder itself is writable, so a refusal must come from the state of the file.
    const auto everyone = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                          QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    ASSERT_TRUE(QFile::setPermissions(FDir.path(), everyone));
    // Writing is allowed and reading is not, so the right to write alone must not be enough for
    // UpdateFile to go ahead.
    ASSERT_TRUE(QFile::setPermissions(Path(), QFileDevice::WriteOwner | QFileDevice::WriteOther));
    const QString path = Path();
    EXPECT_TRUE(RunUnprivileged([path] {
        TIniFile ini(path);
        ini.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("new"));
        // True stands for the refusal that is wanted, so the expectation around the call holds
        // when UpdateFile fails.
        return !ini.UpdateFile();
    }));
    // Without the right to read, Get could return "<missing>" instead of the content to compare.
    QFile::setPermissions(Path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(Get(), "[Mine]\nkeep=1\n");
}

// On Unix, renaming a new file over an old one needs rights on the folder only, so a save done
// that way would replace a read-only file. The file's own missing write permission has to be
// respected all the same.
TEST_F(IniFileTest, ReadOnlyFileInWritableFolderIsNotReplaced) {
    Put("[S]\nk=old\n");
    const auto everyone = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                          QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    ASSERT_TRUE(QFile::setPermissions(FDir.path(), everyone));
    // The file stays readable, so the refusal here is due to the missing right to write and not to
    // a failed read.
    ASSERT_TRUE(QFile::setPermissions(Path(), QFileDevice::ReadOwner | QFileDevice::ReadOther));
    const QString path = Path();
    EXPECT_TRUE(RunUnprivileged([path] {
        TIniFile ini(path);
        ini.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("new"));
        return !ini.UpdateFile();
    }));
    EXPECT_EQ(Get(), "[S]\nk=old\n");
    // A file left beside the old one by the refused write would show up in this list, unless
    // hidden.
    EXPECT_EQ(QDir(FDir.path()).entryList(QDir::Files), QStringList{QStringLiteral("test.ini")});
}

}  // namespace
