#include "display/sys_display.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_display_backends.h"
#include "scripting/script_host.h"
#include "ui/main_form.h"

#include <QApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

class NoProxy final : public ProxySource {
public:
    std::optional<QString> SystemProxy() override { return std::nullopt; }
};

// The window with the test process's interpreter and its stand-in location script.
class ConsolePageTest : public ::testing::Test {
protected:
    void SetUp() override {
        TMainFormContext context;
        context.State = &state;
        context.Python = &ScriptHost();
        context.CreateDisplay = [this] {
            auto display = std::make_unique<TSysDisplay>(
                std::make_unique<BorrowedLcdDevice>(lcd), std::make_unique<BorrowedPowerSource>(power),
                std::make_unique<BorrowedScreenSaverProbe>(screenSaver), std::make_unique<BorrowedGammaRamp>(ramp));
            display->SetRestoreAtExit(false);
            return display;
        };
        context.SystemTime = &clock;
        context.Proxy = &proxy;
        context.ExecutablePath = QStringLiteral("/opt/daylume/daylume");
        context.Environment.insert(QStringLiteral("DAYLUME_CONFIG"), folder.filePath(QStringLiteral("daylume.ini")));
        context.WatchSleep = false;
        form = std::make_unique<TMainForm>(context);
        form->FormCreate();
    }

    void Enter(const QString& line) {
        form->edSimpleScript->setText(line);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(form->edSimpleScript, &release);
    }

    QStringList Memo() const { return form->mmoIO->toPlainText().split(QLatin1Char('\n')); }

    QTemporaryDir folder;
    TAppState state;
    FakeLcdDevice lcd;
    FakePowerSource power;
    FakeScreenSaverProbe screenSaver;
    FakeGammaRamp ramp;
    FakeClock clock{QDateTime(QDate(2024, 6, 21), QTime(10, 2))};
    NoProxy proxy;
    std::unique_ptr<TMainForm> form;
};

TEST_F(ConsolePageTest, EnterRunsTheLineAndTheMemoShowsWhatItPrints) {
    // The start sequence's query already reached the stand-in script, and its output the memo.
    EXPECT_TRUE(Memo().first().startsWith(QStringLiteral("QueryInfo [('interval', 5)"))) << qPrintable(Memo().first());
    Enter(QStringLiteral("print('a\\tb'); SetBrightness(40)"));
    EXPECT_EQ(Memo().last(), QStringLiteral("a\tb"));
    EXPECT_EQ(lcd.ac, 40);
    // Another key runs nothing; Enter again runs the same line again.
    QKeyEvent other(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier);
    QApplication::sendEvent(form->edSimpleScript, &other);
    const qsizetype lines = Memo().size();
    Enter(form->edSimpleScript->text());
    EXPECT_EQ(Memo().size(), lines + 1);
}

TEST_F(ConsolePageTest, ClosingWhileTheInputBoxIsOpenWaitsForIt) {
    form->show();
    bool stillOpenDuringInput = false;
    bool displayAliveDuringInput = false;
    QTimer::singleShot(50, form.get(), [&] {
        form->miExitClick();  // the tray's Exit while the script waits for the user
        stillOpenDuringInput = form->isVisible();
        displayAliveDuringInput = state.SysDisplay != nullptr;
        if (auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget())) {
            box->reject();
        }
    });
    Enter(QStringLiteral("try:\n    input('name? ')\nexcept EOFError:\n    print('cancelled')"));
    EXPECT_TRUE(stillOpenDuringInput);
    EXPECT_TRUE(displayAliveDuringInput);
    EXPECT_EQ(Memo().last(), QStringLiteral("name? cancelled"));
    // Once the script has its answer, the close goes through.
    QApplication::processEvents();
    EXPECT_FALSE(form->isVisible());
}

}  // namespace
