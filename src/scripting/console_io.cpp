/*
 * Passes the interpreter's text on to the attached output: TConsoleIO turns away foreign threads,
 * its splitter gathers characters into lines, and finished lines reach AddLine.
 */
#include "scripting/console_io.h"

void TConsoleLines::AddLine(const QString& line) {
    if (FLines.size() >= MaxLines) {
        FLines.removeFirst();
    }
    FLines.append(line);
}

void TConsoleLineSplitter::Write(QStringView text) {
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if (code == u'\n') {
            FEmit(FPending);
            FPending.clear();
        } else if (code == u'\t' || code >= 32) {
            FPending.append(c);
            // Tested after appending, so the 257th character forces the line out; a line feed
            // right behind it then emits an empty line.
            if (FPending.size() > MaxLineLength) {
                FEmit(FPending);
                FPending.clear();
            }
        }
    }
}

TConsoleIO::TConsoleIO()
    : FSplitter([this](const QString& line) {
          // FOutput is looked up per line, so a pending line goes to whichever output is attached
          // when it ends.
          if (FOutput != nullptr) {
              FOutput->AddLine(line);
          }
      }),
      FOwner(std::this_thread::get_id()) {}

void TConsoleIO::Write(QStringView text) {
    if (std::this_thread::get_id() != FOwner) {
        return;
    }
    FSplitter.Write(text);
}

QString TConsoleIO::ReadLine() {
    // Only the window's thread may open the input box; elsewhere input() meets an end of file.
    if (std::this_thread::get_id() != FOwner) {
        return QString();
    }
    return FInput ? FInput() : QString();
}
