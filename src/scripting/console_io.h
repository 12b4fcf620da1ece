#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <thread>

// Where finished console lines go: the console page's memo, or a recording sink in tests.
class ConsoleOutput {
public:
    virtual ~ConsoleOutput() = default;
    // One line without its line feed, at most 257 characters.
    virtual void AddLine(const QString& line) = 0;
};

// Keeps the last MaxLines lines, the oldest going first: what the console page's memo shows, and
// what tests and the windowless run read back.
class TConsoleLines final : public ConsoleOutput {
public:
    static constexpr int MaxLines = 1000;
    void AddLine(const QString& line) override;
    const QStringList& Lines() const { return FLines; }
    void Clear() { FLines.clear(); }

private:
    QStringList FLines;
};

// Cuts the interpreter's output into lines. A line feed ends the pending line (an empty one too);
// tabs and characters from the blank on are kept; carriage returns and the other control
// characters are dropped. A pending line that grows past MaxLineLength is emitted at once (257
// characters) and a new one starts. Text without a line feed waits for the next write.
class TConsoleLineSplitter {
public:
    static constexpr int MaxLineLength = 256;
    explicit TConsoleLineSplitter(std::function<void(const QString&)> emitLine) : FEmit(std::move(emitLine)) {}
    void Write(QStringView text);
    const QString& Pending() const { return FPending; }

private:
    std::function<void(const QString&)> FEmit;
    QString FPending;
};

// The interpreter's standard streams: sys.stdin, sys.stdout and sys.stderr are one object whose
// write() and readline() end up here. Output goes to the attached ConsoleOutput (dropped while
// none is attached); input comes from the input hook (an empty answer while none is set, which
// makes input() raise EOFError). Only the thread that created it may write or ask: output from
// other threads is dropped and their input is empty, so a script's thread never reaches the window.
class TConsoleIO {
public:
    using InputHook = std::function<QString()>;

    TConsoleIO();
    TConsoleIO(const TConsoleIO&) = delete;
    TConsoleIO& operator=(const TConsoleIO&) = delete;

    void SetOutput(ConsoleOutput* output) { FOutput = output; }
    ConsoleOutput* Output() const { return FOutput; }
    void SetInputHook(InputHook hook) { FInput = std::move(hook); }

    void Write(QStringView text);
    QString ReadLine();

private:
    ConsoleOutput* FOutput = nullptr;
    InputHook FInput;
    TConsoleLineSplitter FSplitter;
    std::thread::id FOwner;
};
