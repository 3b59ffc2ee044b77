#include "Cli.h"

#include "host/Failure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStringDecoder>

#include <algorithm>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using namespace mrv::cli;

namespace {

// The usage up to its first option, which keeps the overview one line a command.
QString synopsisOf(const Command &command)
{
    const qsizetype firstOption = command.usage.indexOf(QLatin1String(" [--"));
    return firstOption < 0 ? command.usage : command.usage.left(firstOption) + QStringLiteral(" [OPTIONS]");
}

void printOverview(QTextStream &out)
{
    out << "Usage: mrv [--db FILE | --url URL] [--user CODE] [--company CODE] COMMAND [ARGS]\n\n"
           "The reference suite's command line for the mrv messaging component.\n\n"
           "Global options:\n"
           "  --db FILE        SQLite database (default: "
        << defaultDatabasePath()
        << ")\n"
           "  --url URL        PostgreSQL database, postgresql://USER[:PASSWORD]@HOST[:PORT]/DB\n"
           "                   (default: the environment's MRV_DATABASE_URL, when set)\n"
           "  --user CODE      the user to act as (default: the first user)\n"
           "  --company CODE   the company to work in (default: the first company)\n"
           "  -h, --help       this overview, or a command's details after the command\n"
           "  --version        the program's version\n\n"
           "Commands:\n";
    const auto all = commands();
    qsizetype width = 0;
    for (const Command &command : all)
        width = std::max(width, synopsisOf(command).size());
    for (const Command &command : all)
        out << "  " << synopsisOf(command).leftJustified(width + 2) << command.summary << '\n';
    out << "\nRun \"mrv COMMAND --help\" for the details and options of a command.\n";
}

void printCommandHelp(QTextStream &out, const Command &command)
{
    out << "Usage: mrv [global options] " << command.usage << "\n\n" << command.summary << "\n";
    if (!command.help.isEmpty())
        out << '\n' << command.help << '\n';
}

// Options that take no value and so may stand before the command.
bool isFlag(const QString &arg)
{
    return arg == QLatin1String("--help") || arg == QLatin1String("--version");
}

// Without a command: the overview, the version, or a usage error.
int runWithoutCommand(const QStringList &args, QTextStream &out, QTextStream &err)
{
    if (args.contains(QLatin1String("--version"))) {
        out << "mrv " << MRV_VERSION << '\n';
        return exitOk;
    }
    const bool help = args.contains(QLatin1String("--help"));
    printOverview(help ? out : err);
    return help ? exitOk : exitUsage;
}

// Global options may stand anywhere before the command; everything after the
// command name belongs to the command, except the global options themselves.
int dispatch(QStringList args)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    std::replace(args.begin(), args.end(), QStringLiteral("-h"), QStringLiteral("--help"));
    const auto all = commands();
    qsizetype commandAt = -1;
    for (qsizetype i = 0; i < args.size() && commandAt < 0; ++i) {
        if (args.at(i).startsWith(QLatin1String("--")))
            i += isFlag(args.at(i)) ? 0 : 1;
        else
            commandAt = i;
    }
    if (commandAt < 0)
        return runWithoutCommand(args, out, err);
    const QString name = args.takeAt(commandAt);
    const auto command = std::find_if(all.begin(), all.end(), [&](const Command &c) { return c.name == name; });
    if (command == all.end()) {
        err << "mrv: unknown command \"" << name << "\"\n\n";
        printOverview(err);
        return exitUsage;
    }
    try {
        if (takeFlag(args, QStringLiteral("--help"))) {
            printCommandHelp(out, *command);
            return exitOk;
        }
        Context context(GlobalOptions::take(args));
        return command->run(context, args);
    } catch (const UsageError &error) {
        err << "mrv " << name << ": " << error.message << "\n\n";
        printCommandHelp(err, *command);
        return exitUsage;
    } catch (const mrv::Failure &failure) {
        err << "mrv " << name << ": " << failure.message() << '\n';
        return exitFailed;
    }
}

// Reports (rendered by "template") are laid out with fonts, which needs a
// GUI application; the command line never needs a display for it, and says
// nothing about the platform it runs offscreen on.
std::unique_ptr<QCoreApplication> makeApplication(int &argc, char *argv[])
{
    const bool lays = std::any_of(argv + 1, argv + argc, [](const char *arg) { return qstrcmp(arg, "template") == 0; });
    if (!lays)
        return std::make_unique<QCoreApplication>(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QByteArray runtime = QFile::encodeName(QDir::tempPath()) + "/runtime-" + QByteArray::number(getuid());
        if (mkdir(runtime.constData(), 0700) == 0 || QFileInfo(QFile::decodeName(runtime)).isDir())
            qputenv("XDG_RUNTIME_DIR", runtime);
    }
    return std::make_unique<QGuiApplication>(argc, argv);
}

} // namespace

int main(int argc, char *argv[])
{
    const std::unique_ptr<QCoreApplication> app = makeApplication(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("mrv"));
    QCoreApplication::setOrganizationName(QStringLiteral("Merovan"));
    // Decoded here rather than by QCoreApplication, which drops a U+FEFF that
    // begins an argument: a subject or value must arrive exactly as typed.
    QStringList args;
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    for (int i = 1; i < argc; ++i)
        args << utf8(QByteArrayView(argv[i]));
    return dispatch(args);
}
