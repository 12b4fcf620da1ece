#include "app/settings_keeper.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

QStringList Warnings;
QString Watched;

// Every warning that names the watched path, whoever says it.
void KeepWarnings(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtWarningMsg && message.contains(Watched)) {
        Warnings << message;
    }
}

// A change is written a moment later; a write that fails is said once in the log with its reason,
// held as the problem the window shows, and tried again by the next change; the problem goes with
// the first write that succeeds. The last write reports its failure to the caller instead.
TEST(SettingsKeeperTest, AFailedWriteIsSaidOnceAndTriedAgain) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A file where the settings' folder should be: no write can succeed until it goes.
    const QString folder = dir.filePath(QStringLiteral("settings"));
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString file = folder + QStringLiteral("/daylume.ini");
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("DAYLUME_CONFIG"), file);

    TAppState state;
    TSettingsKeeper keeper(state);
    int problemChanges = 0;
    QObject::connect(&keeper, &TSettingsKeeper::ProblemChanged, [&problemChanges] { ++problemChanges; });
    keeper.Read(QStringLiteral("/opt/daylume/daylume"), environment);
    ASSERT_EQ(state.IniFileName, file);

    Warnings.clear();
    Watched = folder;
    const QtMessageHandler before = qInstallMessageHandler(&KeepWarnings);
    state.BatteryOption = 1;
    keeper.Changed();
    EXPECT_TRUE(QTest::qWaitFor([] { return !Warnings.isEmpty(); }, 5000));
    keeper.Changed();
    QTest::qWait(TSettingsKeeper::SaveDelayMSecs + 200);
    qInstallMessageHandler(before);
    EXPECT_EQ(Warnings.size(), 1) << Warnings.join(u'\n').toStdString();
    EXPECT_EQ(keeper.Problem(), QStringLiteral("Unable to write to ") + file);
    EXPECT_EQ(problemChanges, 1);

    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_TRUE(QDir().mkpath(folder));
    keeper.Changed();
    EXPECT_TRUE(QTest::qWaitFor([&file] { return QFile::exists(file); }, 5000));
    EXPECT_EQ(keeper.Problem(), QString());
    EXPECT_EQ(problemChanges, 2);

    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const std::optional<QString> error = keeper.WriteLast();
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->contains(file)) << error->toStdString();
    // Nothing is written after the last write.
    keeper.Changed();
    QTest::qWait(TSettingsKeeper::SaveDelayMSecs + 200);
    EXPECT_FALSE(QFile::exists(file));
}

}  // namespace
