#include "scripting/script_host.h"

#include "scripting/python_library.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

constexpr const char* StandInScript = R"(import __main__

def QueryInfo(**kwargs):
    print("QueryInfo", repr(sorted(kwargs.items())))
)";

class TScriptHostEnvironment final : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_TRUE(FScripts.isValid());
        QFile script(FScripts.filePath(QStringLiteral("geoapi.py")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(StandInScript);
        script.close();
        TPython::TOptions options;
        options.ExecutablePath = QCoreApplication::applicationFilePath();
        options.Arguments = {QStringLiteral("--first"), QStringLiteral("second")};
        options.ModulePaths = {FScripts.path()};
        options.LibraryName = DefaultPythonLibraryName();
        FHost = std::make_unique<TPython>(options);
        ASSERT_NE(FHost->Module(), nullptr);
        gHost = FHost.get();
    }
    void TearDown() override {
        // Cleared first, so a late ScriptHost() aborts instead of handing out a destroyed host.
        gHost = nullptr;
        FHost.reset();
    }

    static inline TPython* gHost = nullptr;

private:
    // Declared before FHost, so the folder is removed only after the interpreter is gone.
    QTemporaryDir FScripts;
    std::unique_ptr<TPython> FHost;
};

::testing::Environment* const ScriptHostEnvironment = ::testing::AddGlobalTestEnvironment(new TScriptHostEnvironment);

}  // namespace

TPython& ScriptHost() {
    if (TScriptHostEnvironment::gHost == nullptr) {
        // Only when the environment failed to start it; the test then fails on its own assertion.
        std::abort();
    }
    return *TScriptHostEnvironment::gHost;
}
