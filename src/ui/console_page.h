#pragma once

#include "scripting/console_io.h"

#include <QInputDialog>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QLineEdit;
class QPlainTextEdit;
class QWidget;

// The console page: the memo that shows what scripts print (the oldest line goes once it holds
// TConsoleLines::MaxLines), the line the user types Python into, run by Enter, and the box a
// script's input() asks in.
class TConsolePage final : public QObject {
    Q_OBJECT

public:
    // run gets each line the user enters; window is the input box's parent.
    TConsolePage(QPlainTextEdit* mmoIO, QLineEdit* edSimpleScript, QWidget* window,
                 std::function<void(const QString&)> run);
    ~TConsolePage() override;

    // The memo as the interpreter's output.
    ConsoleOutput* Output() { return FOutput.get(); }
    // Asks the user for one line in a modal box; empty when the box was cancelled.
    QString AskForLine();
    // Ends the box AskForLine shows, if it is open, as if it was cancelled.
    void EndLineInput();
    // A key came up in the line: Enter runs it.
    void edSimpleScriptKeyUp(int key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* FLine;
    QWidget* FWindow;
    std::function<void(const QString&)> FRun;
    std::unique_ptr<ConsoleOutput> FOutput;
    QPointer<QInputDialog> FLineInput;  // the box AskForLine shows, while it shows
};
