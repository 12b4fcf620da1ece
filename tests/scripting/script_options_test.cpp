#include "scripting/script_options.h"

#include "scripting/python_engine.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;

// Only a positive whole number of milliseconds replaces the bound: anything else would leave
// scripts unbounded or stop every call at once.
TEST(ScriptOptionsTest, CallBoundTakesOnlyAPositiveNumberFromTheEnvironment) {
    struct Case {
        const char* value;  // nullptr: not set
        std::chrono::milliseconds expected;
    };
    for (const Case& c : {Case{nullptr, TPythonEngine::DefaultCallBound}, Case{"1500", 1500ms},
                          Case{"", TPythonEngine::DefaultCallBound}, Case{"0", TPythonEngine::DefaultCallBound},
                          Case{"-5", TPythonEngine::DefaultCallBound}, Case{"2s", TPythonEngine::DefaultCallBound},
                          Case{"soon", TPythonEngine::DefaultCallBound}}) {
        QProcessEnvironment environment;
        if (c.value != nullptr) {
            environment.insert(QStringLiteral("DAYLUME_SCRIPT_TIMEOUT_MS"), QString::fromLatin1(c.value));
        }
        EXPECT_EQ(ScriptCallBound(environment), c.expected) << (c.value != nullptr ? c.value : "unset");
    }
}

// The executable's folder comes first, so a geoapi.py beside it wins over the installed one; the
// data folder follows only when it is there and is another folder.
TEST(ScriptOptionsTest, ModulePathsPutTheExecutablesFolderBeforeTheInstalledData) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("bin")));
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("share/daylume")));
    const QString bin = QDir::cleanPath(root.filePath(QStringLiteral("bin")));
    const QString data = QDir::cleanPath(root.filePath(QStringLiteral("share/daylume")));
    const QString executable = bin + QStringLiteral("/daylume");
    struct Case {
        const char* name;
        QString dataDir;
        QStringList expected;
    };
    for (const Case& c :
         {Case{"installed", data, {bin, data}},
          Case{"spelt another way", bin + QStringLiteral("/../share/daylume/"), {bin, data}},
          Case{"missing", root.filePath(QStringLiteral("share/none")), {bin}},
          Case{"none configured", QString(), {bin}}, Case{"the executable's own", bin + QStringLiteral("/."), {bin}}}) {
        SCOPED_TRACE(c.name);
        const QStringList paths = ScriptModulePaths(executable, c.dataDir);
        EXPECT_EQ(paths, c.expected) << qPrintable(paths.join(QLatin1Char('|')));
    }
}

}  // namespace
