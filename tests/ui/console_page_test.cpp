#include "scripting/script_host.h"
#include "ui/form_fixture.h"
#include "ui/main_form.h"

#include <QApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The window with the test process's interpreter and its stand-in location script.
class ConsolePageTest : public ::testing::Test, public TFormFixture {
protected:
    void SetUp() override { CreateForm(&ScriptHost()); }

    void Enter(const QString& line) {
        Control<QLineEdit>("edSimpleScript")->setText(line);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(Control<QLineEdit>("edSimpleScript"), &release);
    }

    QStringList Memo() const { return Control<QPlainTextEdit>("mmoIO")->toPlainText().split(QLatin1Char('\n')); }
};

TEST_F(ConsolePageTest, EnterRunsTheLineAndTheMemoShowsWhatItPrints) {
    // The start sequence's query already reached the stand-in script, and its output the memo.
    EXPECT_TRUE(Memo().first().startsWith(QStringLiteral("QueryInfo [('interval', 5)"))) << qPrintable(Memo().first());
    Enter(QStringLiteral("print('a\\tb'); SetBrightness(40)"));
    EXPECT_EQ(Memo().last(), QStringLiteral("a\tb"));
    EXPECT_EQ(lcd.ac, 40);
    // Another key runs nothing; Enter again runs the same line again.
    QKeyEvent other(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier);
    QApplication::sendEvent(Control<QLineEdit>("edSimpleScript"), &other);
    const qsizetype lines = Memo().size();
    Enter(Control<QLineEdit>("edSimpleScript")->text());
    EXPECT_EQ(Memo().size(), lines + 1);
}

TEST_F(ConsolePageTest, EnterKeepsTheLineButNotItsUndoRecord) {
    auto* edit = Control<QLineEdit>("edSimpleScript");
    edit->clear();
    edit->insert(QStringLiteral("print('typed')"));
    ASSERT_TRUE(edit->isUndoAvailable());
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(edit, &release);
    EXPECT_EQ(Memo().last(), QStringLiteral("typed"));
    EXPECT_EQ(edit->text(), QStringLiteral("print('typed')"));
    EXPECT_FALSE(edit->isUndoAvailable());
}

// Holding Enter repeats the key, its release included (X11, Wayland): the line runs once, when the
// key comes up for good.
TEST_F(ConsolePageTest, HoldingEnterRunsTheLineOnce) {
    auto* edit = Control<QLineEdit>("edSimpleScript");
    edit->setText(QStringLiteral("print('held')"));
    const auto send = [edit](QEvent::Type type, bool autoRepeat) {
        QKeyEvent key(type, Qt::Key_Return, Qt::NoModifier, QString(), autoRepeat);
        QApplication::sendEvent(edit, &key);
    };
    send(QEvent::KeyPress, false);
    for (int i = 0; i < 3; ++i) {
        send(QEvent::KeyRelease, true);
        send(QEvent::KeyPress, true);
    }
    send(QEvent::KeyRelease, false);
    EXPECT_EQ(Memo().count(QStringLiteral("held")), 1);
}

TEST_F(ConsolePageTest, ClosingWhileTheInputBoxIsOpenWaitsForIt) {
    form->show();
    bool stillOpenDuringInput = false;
    bool displayAliveDuringInput = false;
    QTimer::singleShot(50, form, [&] {
        host->miExitClick();  // the tray's Exit while the script waits for the user
        stillOpenDuringInput = form->isVisible();
        displayAliveDuringInput = app->Display() != nullptr;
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

// A start from a known place leaves the lookup until the first brightness is on the panel; when it
// falls due while a script waits for a line, it waits in turn: no second script call runs under
// the first.
TEST(ConsolePageStartTest, TheLookupAfterTheStartWaitsForTheInputBox) {
    TFormFixture fixture;
    fixture.WriteSettingsFile("[Brightness]\nFadeMs=0\n[GeoInfo]\nLat=48.5\nLong=9.25\nLoc=Testville\n");
    fixture.CreateForm(&ScriptHost());
    auto* memo = fixture.Control<QPlainTextEdit>("mmoIO");
    const auto queries = [memo] { return memo->toPlainText().count(QStringLiteral("QueryInfo [")); };
    ASSERT_EQ(queries(), 1);
    EXPECT_TRUE(memo->toPlainText().contains(QStringLiteral("('ip', 'local')")));

    int queriesDuringInput = -1;
    QTimer::singleShot(3 * TDaylume::PreviewStepMSecs, fixture.form, [&] {
        queriesDuringInput = queries();
        if (auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget())) {
            box->reject();
        }
    });
    auto* edit = fixture.Control<QLineEdit>("edSimpleScript");
    edit->setText(QStringLiteral("try:\n    input('name? ')\nexcept EOFError:\n    pass"));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(edit, &release);
    EXPECT_EQ(queriesDuringInput, 1);
    EXPECT_TRUE(QTest::qWaitFor([&queries] { return queries() == 2; }, 5000)) << qPrintable(memo->toPlainText());
}

}  // namespace
