/*
 * Turns the command line into a TCommandLine without printing or ending the process, which is left
 * to the caller. The checks run in order, mistakes in the syntax first, then help, version and the
 * action; the first that ends the start sets ExitCode and returns.
 */
#include "platform/command_line.h"

#include "platform/daylume_service.h"

#include <QCommandLineParser>

namespace {

// In the order of the action ids.
const QStringList ActionNames{QStringLiteral("console"), QStringLiteral("pause"), QStringLiteral("game"),
                              QStringLiteral("exit")};

}  // namespace

TCommandLine ParseCommandLine(const QStringList& arguments, const QString& version) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Sets the brightness of the laptop's panel over the day, from sunrise to sunset."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption showVersion = parser.addVersionOption();
    const QCommandLineOption action(QStringLiteral("action"),
                                    QStringLiteral("Runs a desktop action in the running Daylume, or in this one: "
                                                   "console, pause or game (each toggles), or exit."),
                                    QStringLiteral("name"));
    const QCommandLineOption minimized(QStringLiteral("minimized"),
                                       QStringLiteral("Starts hidden in the tray, where the desktop has one."));
    parser.addOption(action);
    parser.addOption(minimized);
    parser.addPositionalArgument(QStringLiteral("words"), QStringLiteral("Left for the location script."),
                                 QStringLiteral("[words...]"));

    TCommandLine line;
    // Fills the shared line and returns a copy of it, so a caller can return the result directly.
    const auto mistake = [&](const QString& what) {
        line.ExitCode = 2;
        line.Output = QStringLiteral("daylume: ") + what + QStringLiteral("\n\n") + parser.helpText();
        return line;
    };
    // parse() reports a mistake and returns, where process() would end the program itself. Since
    // it comes first, "--help" beside an unknown option still gives exit code 2.
    if (!parser.parse(arguments)) {
        return mistake(parser.errorText());
    }
    // "--help-all" comes with the help option; the toolkit's own options are not listed here.
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        line.ExitCode = 0;
        line.Output = parser.helpText();
        return line;
    }
    if (parser.isSet(showVersion)) {
        line.ExitCode = 0;
        line.Output = QStringLiteral("daylume ") + version + u'\n';
        return line;
    }
    if (parser.isSet(action)) {
        // values() keeps repeats, so "--action=pause --action=game" gives two names and is refused
        // rather than one quietly winning.
        const QStringList names = parser.values(action);
        if (names.size() > 1) {
            return mistake(QStringLiteral("only one --action may be given"));
        }
        const qsizetype index = ActionNames.indexOf(names.front());
        if (index < 0) {
            return mistake(QStringLiteral("unknown action \"%1\"; the actions are %2")
                               .arg(names.front(), ActionNames.join(QStringLiteral(", "))));
        }
        // The position in ActionNames is the offset from ActionConsole: "game" is at index 2 and
        // gives ActionConsole + 2. Reordering the names would run the wrong action.
        line.Action = TDaylumeService::ActionConsole + static_cast<int>(index);
    }
    line.Minimized = parser.isSet(minimized);
    return line;
}
