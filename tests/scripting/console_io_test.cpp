/*
 * Checks the three pieces that carry script output to a console: a splitter that cuts written text
 * into lines, a store that keeps the latest lines, and an I/O object that passes writes on to an
 * attached store. The splitter runs over a table of writes; the other two are driven directly.
 * Nothing is shown on a screen, as the lines are read back from memory.
 */
#include "scripting/console_io.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <thread>

namespace {

struct SplitCase {
    const char* name;
    QStringList writes;
    QStringList lines;
    // Text left in the splitter after the last write, with no line feed seen yet.
    QString pending;
};

class LineSplitterTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(LineSplitterTest, CutsOutputIntoLines) {
    QStringList lines;
    TConsoleLineSplitter splitter([&lines](const QString& line) { lines.append(line); });
    for (const QString& write : GetParam().writes) {
        splitter.Write(write);
    }
    EXPECT_EQ(lines, GetParam().lines);
    EXPECT_EQ(splitter.Pending(), GetParam().pending);
}

const QString k300 = QString(300, QLatin1Char('x'));

// A carriage return is dropped and does not end a line. Of an escape sequence just the control
// character goes, so "[1m" stays as text, and so does 0x7f. A line without a feed is cut once it
// reaches 257 characters: 300 come out as 257 and 43, while 256 still wait.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineSplitterTest,
    ::testing::Values(
        SplitCase{"Tab", {QStringLiteral("a\tb\n")}, {QStringLiteral("a\tb")}, {}},
        SplitCase{"CarriageReturn", {QStringLiteral("x\r\ny\n")}, {QStringLiteral("x"), QStringLiteral("y")}, {}},
        SplitCase{"WaitsForLineFeed", {QStringLiteral("abc")}, {}, QStringLiteral("abc")},
        SplitCase{"JoinsWrites",
                  {QStringLiteral("abc"), QStringLiteral("def\ng")},
                  {QStringLiteral("abcdef")},
                  QStringLiteral("g")},
        SplitCase{"EmptyLines", {QStringLiteral("\n\n")}, {QString(), QString()}, {}},
        SplitCase{"OtherControlsDropped",
                  {QString::fromUtf16(u"a\x01\x1b[1mb\x7f\u00e9\n")},
                  {QString::fromUtf16(u"a[1mb\x7f\u00e9")},
                  {}},
        SplitCase{"LongLineCutAt257", {k300 + QStringLiteral("\n")}, {k300.left(257), k300.mid(257)}, {}},
        SplitCase{"ExactlyMaxStaysPending", {QString(256, QLatin1Char('y'))}, {}, QString(256, QLatin1Char('y'))}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return info.param.name; });

// Adding 0 to 1004 makes 1005 lines, so the five oldest, 0 to 4, fall out and 5 becomes the first.
TEST(ConsoleLinesTest, KeepsTheLastThousandLines) {
    TConsoleLines lines;
    for (int i = 0; i < 1005; ++i) {
        lines.AddLine(QString::number(i));
    }
    ASSERT_EQ(lines.Lines().size(), 1000);
    EXPECT_EQ(lines.Lines().first(), QStringLiteral("5"));
    EXPECT_EQ(lines.Lines().last(), QStringLiteral("1004"));
}

TEST(ConsoleIOTest, DropsOutputWithoutSinkAndFromOtherThreads) {
    TConsoleIO io;
    io.Write(u"lost\n");  // nothing attached yet
    TConsoleLines lines;
    io.SetOutput(&lines);
    // Joined at once, so the thread's write is over before the next one and the result does not
    // depend on timing.
    std::thread([&io] { io.Write(u"from a thread\n"); }).join();
    io.Write(u"shown\n");
    // Text written before a sink was attached is discarded, not saved up for it.
    EXPECT_EQ(lines.Lines(), QStringList{QStringLiteral("shown")});
    EXPECT_EQ(io.ReadLine(), QString());  // no input hook: an empty answer
}

}  // namespace
