#include "platform/start_record.h"

#include "fakes/file_size_limit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

class StartRecordTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }
    QString Path(const char* name) const { return folder.filePath(QString::fromUtf8(name)); }

    QTemporaryDir folder;
};

// A monitor's entry is taken only with an id a monitor could have and a value within 0..100; the
// panel's entries are read on their own, even for another panel.
TEST_F(StartRecordTest, AMonitorsEntryIsTakenOnlyWhenItIsWhole) {
    WriteAll(Path("daylume.start"),
             "Panel=other\nAC=1\nDC=2\nMonitor=ok-1,40\nMonitor=too,101\n"
             "Monitor=bad id,30\nMonitor=[x],30\nMonitor=none,\nMonitor=ok.2,100\n");
    EXPECT_EQ(TStartRecord(Path("daylume.start")).LeftMonitors(),
              (std::map<QString, int>{{QStringLiteral("ok-1"), 40}, {QStringLiteral("ok.2"), 100}}));
    EXPECT_TRUE(TStartRecord(Path("missing.start")).LeftMonitors().empty());
}

// What a run left is taken only when it is whole, for this panel and within 0..100.
TEST_F(StartRecordTest, ALeftRecordIsTakenOnlyWhenWholeAndForThisPanel) {
    struct Case {
        const char* name;
        QByteArray text;
        std::optional<int> ac;  // nothing: not taken
    };
    const Case cases[] = {
        {"whole", "Panel=simulated\nAC=62\nDC=41\nPid=7\n", 62},
        {"another panel's", "Panel=intel_backlight\nAC=62\nDC=41\n", std::nullopt},
        {"no DC", "Panel=simulated\nAC=62\n", std::nullopt},
        {"above 100", "Panel=simulated\nAC=101\nDC=41\n", std::nullopt},
        {"below 0", "Panel=simulated\nAC=62\nDC=-1\n", std::nullopt},
        {"not a number", "Panel=simulated\nAC=6x\nDC=41\n", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteAll(Path("daylume.start"), c.text);
        const std::optional<TStartBrightness> left =
            TStartRecord(Path("daylume.start")).Left(QStringLiteral("simulated"));
        ASSERT_EQ(left.has_value(), c.ac.has_value());
        if (left) {
            EXPECT_EQ(left->AC, *c.ac);
            EXPECT_EQ(left->DC, 41);
        }
    }
    EXPECT_FALSE(TStartRecord(Path("missing")).Left(QStringLiteral("simulated")));
}

// A record that is a link is neither followed to read nor written through: the file it points at
// stays as it was, and nothing is taken from it.
TEST_F(StartRecordTest, ALinkInPlaceOfTheRecordIsNotFollowed) {
    const QByteArray elsewhere = "Panel=simulated\nAC=62\nDC=41\n";
    WriteAll(Path("elsewhere"), elsewhere);
    ASSERT_EQ(::symlink(QFile::encodeName(Path("elsewhere")).constData(),
                        QFile::encodeName(Path("daylume.start")).constData()),
              0);
    const TStartRecord record(Path("daylume.start"));
    EXPECT_FALSE(record.Left(QStringLiteral("simulated")));
    EXPECT_FALSE(record.Keep(QStringLiteral("simulated"), {30, 20}));
    EXPECT_EQ(ReadAll(Path("elsewhere")), elsewhere);
}

// Something that is no regular file in its place (a pipe nobody writes) is not waited on.
TEST_F(StartRecordTest, ARecordThatIsNoRegularFileIsNotRead) {
    ASSERT_EQ(::mkfifo(QFile::encodeName(Path("daylume.start")).constData(), 0600), 0);
    EXPECT_FALSE(TStartRecord(Path("daylume.start")).Left(QStringLiteral("simulated")));
}

// A record that cannot be written whole (the disk full; here no file may grow beyond 16 bytes)
// leaves the one before it as it was, and says it failed.
TEST_F(StartRecordTest, ARecordThatCannotBeWrittenWholeLeavesTheOldOne) {
    const QByteArray old = "Panel=simulated\nAC=62\nDC=41\n";
    WriteAll(Path("daylume.start"), old);
    bool kept = true;
    {
        const TFileSizeLimit full(16);
        ASSERT_TRUE(full.Set());
        kept = TStartRecord(Path("daylume.start")).Keep(QStringLiteral("simulated"), {30, 20});
    }
    EXPECT_FALSE(kept);
    EXPECT_EQ(ReadAll(Path("daylume.start")), old);
}

TEST_F(StartRecordTest, WhatIsKeptReadsBackAndIsGoneOnceRemoved) {
    const TStartRecord record(Path("daylume.start"));
    ASSERT_TRUE(record.Keep(QStringLiteral("simulated"), {30, 20},
                            {{QStringLiteral("DEL-A0F5-1"), 70}, {QStringLiteral("ddcci8"), 0}}));
    const std::optional<TStartBrightness> left = record.Left(QStringLiteral("simulated"));
    ASSERT_TRUE(left);
    EXPECT_EQ(left->AC, 30);
    EXPECT_EQ(left->DC, 20);
    EXPECT_EQ(record.LeftMonitors(),
              (std::map<QString, int>{{QStringLiteral("DEL-A0F5-1"), 70}, {QStringLiteral("ddcci8"), 0}}));
    record.Remove();
    EXPECT_FALSE(QFile::exists(Path("daylume.start")));
}

}  // namespace
