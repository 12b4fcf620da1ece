#include "ui/console_page.h"

#include "core/translation.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

class TMemoOutput final : public ConsoleOutput {
public:
    explicit TMemoOutput(QPlainTextEdit* memo) : FMemo(memo) {}
    void AddLine(const QString& line) override {
        FMemo->appendPlainText(line);
        FMemo->ensureCursorVisible();
    }

private:
    QPlainTextEdit* FMemo;
};

}  // namespace

TConsolePage::TConsolePage(QPlainTextEdit* mmoIO, QLineEdit* edSimpleScript, QWidget* window,
                           std::function<void(const QString&)> run)
    : QObject(window),
      FLine(edSimpleScript),
      FWindow(window),
      FRun(std::move(run)),
      FOutput(std::make_unique<TMemoOutput>(mmoIO)) {
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPixelSize(11);
    edSimpleScript->setFont(fixed);
    fixed.setPixelSize(12);
    mmoIO->setFont(fixed);
    mmoIO->setMaximumBlockCount(TConsoleLines::MaxLines);
    edSimpleScript->installEventFilter(this);
}

TConsolePage::~TConsolePage() = default;

QString TConsolePage::AskForLine() {
    // As QInputDialog::getText, but held, so that the end of the program can close it.
    QInputDialog box(FWindow);
    box.setWindowTitle(Translate("Query from Python"));
    box.setLabelText(Translate("Enter text"));
    box.setTextEchoMode(QLineEdit::Normal);
    FLineInput = &box;
    const bool ok = box.exec() == QDialog::Accepted;
    FLineInput = nullptr;
    return ok ? box.textValue() : QString();
}

void TConsolePage::EndLineInput() {
    if (FLineInput != nullptr) {
        FLineInput->reject();
    }
}

void TConsolePage::edSimpleScriptKeyUp(int key) {
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        FRun(FLine->text());
        // The line stays for the next Enter, but its undo record goes: the edit would otherwise
        // keep every keystroke of a session in the tray for as long as the program runs.
        FLine->setText(FLine->text());
    }
}

bool TConsolePage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FLine && event->type() == QEvent::KeyRelease) {
        // A held key repeats its release too (X11, Wayland): the line runs once, when the key
        // comes up for good.
        const auto* key = static_cast<QKeyEvent*>(event);
        if (!key->isAutoRepeat()) {
            edSimpleScriptKeyUp(key->key());
        }
    }
    return QObject::eventFilter(watched, event);
}
