#pragma once

#include "core/app_state.h"
#include "scripting/console_io.h"
#include "scripting/python.h"
#include "scripting/script_functions.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

// The test process's one interpreter, started before the first test and finalised after the last,
// as the program does: named after the test executable, with a stand-in location script that
// prints how it was called ("QueryInfo" and its keyword arguments, sorted, as a repr) first on its
// module path.
TPython& ScriptHost();

// Records what UpdateData shows in the location edits.
class RecordingLocationView final : public ScriptLocationView {
public:
    void ShowLocation(const QString& latitude, const QString& longitude) override {
        shown.append(latitude + QLatin1Char('|') + longitude);
    }
    QStringList shown;
};

// A fresh state with the script functions attached to it and the console recorded. Console input
// answers with `answer` (empty: as if the user cancelled).
class ScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        ScriptHost().GUIIO().SetInputHook([this] { return answer; });
        SetupScriptModule(&ScriptHost(), scripts, &console);
        console.Clear();
    }
    void TearDown() override {
        DetachScriptModule();
        ScriptHost().GUIIO().SetOutput(nullptr);
        ScriptHost().GUIIO().SetInputHook({});
    }

    // Runs the source in __main__ and returns the console lines it produced.
    QStringList Run(const QString& source) {
        console.Clear();
        ScriptHost().Run(source);
        return console.Lines();
    }

    TAppState state;
    RecordingLocationView view;
    TConsoleLines console;
    QString answer;
    TScriptContext scripts{state, &view};  // no panel
};
