#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What a start of the program is asked to do on its command line:
//   --action=console|pause|game|exit   a desktop action (TDaylumeService::ActionConsole .. ActionExit)
//   --minimized                        begin hidden in the tray (the login start's)
//   -h, --help / -v, --version         print and end
// Words that are not options are left for the location script, which sees the whole command line.
struct TCommandLine {
    std::optional<int> Action;
    bool Minimized = false;
    // Set when the start ends at once: 0 after --help or --version (Output for standard output),
    // 2 for a mistake (Output, the mistake and the usage, for standard error).
    std::optional<int> ExitCode;
    QString Output;
};

// arguments: the whole command line, the program's name first.
TCommandLine ParseCommandLine(const QStringList& arguments, const QString& version);
