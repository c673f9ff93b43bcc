/*
 * Turns the program's arguments into a CommandLineInfo and supplies the help and version texts.
 * ParseCommandLine makes one pass from left to right and prints nothing: a bad argument leaves its
 * message in info.error, which main checks before it acts on help or version. The caller leaves
 * out the program name, which would be refused like a stray argument.
 */
#include "CommandLine.h"

CommandLineInfo ParseCommandLine(const QStringList& arguments)
{
    CommandLineInfo info;
    // Only the first refusal is kept; the loop goes on, so switches after it are still stored.
    auto refuse = [&info](const QString& why) {
        if (info.error.isEmpty())
            info.error = why;
    };
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        if (arg == u"-Embedding" || arg == u"/Embedding") {
            info.embedding = true;
        } else if (arg == u"-Automation" || arg == u"/Automation" || arg == u"--automation") {
            info.automation = true;
        } else if (arg == u"-h" || arg == u"--help") {
            info.help = true;
        } else if (arg == u"-v" || arg == u"--version") {
            info.version = true;
        } else if (arg == u"--trace") {
            // The next argument becomes the file name even if it starts with a dash, and ++i keeps
            // the loop from reading it again.
            if (i + 1 < arguments.size())
                info.traceFile = arguments[++i];
            else
                refuse(QStringLiteral("option '--trace' needs a file name"));
        } else if (arg.startsWith(u"--trace=")) {
            // The prefix is 8 characters long, so "--trace=a.log" leaves "a.log".
            info.traceFile = arg.mid(8);
            if (info.traceFile.isEmpty())
                refuse(QStringLiteral("option '--trace' needs a file name"));
        } else if (arg.startsWith(u'-') || arg.startsWith(u'/')) {
            // Known switches must be matched above this branch, which also refuses a path such as
            // /tmp/x for its slash.
            refuse(QStringLiteral("unknown option '%1'").arg(arg));
        } else {
            refuse(QStringLiteral("unexpected argument '%1'").arg(arg));
        }
    }
    return info;
}

QString CommandLineHelp()
{
    return QStringLiteral(
        "Usage: zephyrix [options]\n"
        "Keeps a record of the wind from a weather-observations page.\n"
        "\n"
        "Options:\n"
        "  -h, --help          Show this help and exit.\n"
        "  -v, --version       Show the version and exit.\n"
        "  --trace FILE        Append the diagnostic trace to FILE (also: ZEPHYRIX_TRACE).\n"
        "  --automation        Start for an automation client: no window; serve D-Bus requests.\n"
        "                      (-Automation, /Automation, -Embedding and /Embedding too.)\n");
}

QString VersionText()
{
    return QStringLiteral("Zephyrix 1.0\n");
}
