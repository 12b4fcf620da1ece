/*
 * Checks how the program derives its name from its executable and where it looks for its settings
 * file and its catalogs. Each choice is a pure question of path, environment and what exists on
 * disk, so the tests build a temporary folder and change it step by step between calls.
 */
#include "core/paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QProcessEnvironment Env(std::initializer_list<std::pair<const char*, QString>> values) {
    // Starts empty instead of copying the system environment, so the real HOME or XDG_CONFIG_HOME
    // of whoever runs the tests cannot change a result.
    QProcessEnvironment env;
    for (const auto& [name, value] : values) {
        env.insert(QString::fromUtf8(name), value);
    }
    return env;
}

}  // namespace

TEST(Paths, AppNameIsTheExecutablesBaseName) {
    EXPECT_EQ(AppNameFromExecutable(QStringLiteral("/usr/bin/daylume")), QStringLiteral("daylume"));
    EXPECT_EQ(AppNameFromExecutable(QStringLiteral("/opt/x/my-lume.bin")), QStringLiteral("my-lume"));
    // Only the last suffix is dropped, so dots inside the name survive.
    EXPECT_EQ(AppNameFromExecutable(QStringLiteral("/opt/x/day.lume.exe")), QStringLiteral("day.lume"));
}

TEST(Paths, SettingsFileChoice) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString exe = dir.filePath(QStringLiteral("bin/daylume"));
    // The executable itself is never created. Its folder must exist, though, or the settings file
    // opened further down could not be made.
    QDir().mkpath(dir.filePath(QStringLiteral("bin")));
    const QString home = dir.filePath(QStringLiteral("home"));

    // Nothing beside the executable: the user's configuration folder.
    EXPECT_EQ(IniFileNameFor(exe, QStringLiteral("daylume"), Env({{"HOME", home}})),
              home + QStringLiteral("/.config/daylume/daylume.ini"));
    // An absolute XDG_CONFIG_HOME replaces HOME/.config. The relative one in the next check is
    // ignored, and HOME is used again.
    EXPECT_EQ(IniFileNameFor(exe, QStringLiteral("daylume"), Env({{"HOME", home}, {"XDG_CONFIG_HOME", "/cfg"}})),
              QStringLiteral("/cfg/daylume/daylume.ini"));
    EXPECT_EQ(IniFileNameFor(exe, QStringLiteral("daylume"), Env({{"HOME", home}, {"XDG_CONFIG_HOME", "rel"}})),
              home + QStringLiteral("/.config/daylume/daylume.ini"));
    // The application name sets only the file name; the folder keeps its fixed name.
    EXPECT_EQ(IniFileNameFor(exe, QStringLiteral("other"), Env({{"HOME", home}})),
              home + QStringLiteral("/.config/daylume/other.ini"));

    // A settings file beside the executable wins: a portable install.
    QFile beside(dir.filePath(QStringLiteral("bin/daylume.ini")));
    ASSERT_TRUE(beside.open(QIODevice::WriteOnly));
    beside.close();
    EXPECT_EQ(IniFileNameFor(exe, QStringLiteral("daylume"), Env({{"HOME", home}})), beside.fileName());

    // DAYLUME_CONFIG wins over both.
    EXPECT_EQ(IniFileNameFor(exe, QStringLiteral("daylume"), Env({{"DAYLUME_CONFIG", "/tmp/t.ini"}})),
              QStringLiteral("/tmp/t.ini"));
}

TEST(Paths, CatalogsBesideTheExecutableWin) {
    QTemporaryDir dir;
    const QString exe = dir.filePath(QStringLiteral("daylume"));
    // Asked before the folder exists, which shows that the later match comes from finding it on
    // disk.
    EXPECT_NE(CatalogDirFor(exe), dir.filePath(QStringLiteral("locale")));
    QDir().mkpath(dir.filePath(QStringLiteral("locale")));
    EXPECT_EQ(CatalogDirFor(exe), dir.filePath(QStringLiteral("locale")));
}
