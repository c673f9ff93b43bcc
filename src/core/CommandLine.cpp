#include "CommandLine.h"

namespace {
// An option with a value, as "--name VALUE" or "--name=VALUE"; false when arguments[i] is another one.
template <class Refuse>
bool TakeValue(const QStringList& arguments, qsizetype& i, QStringView name, QString& value, Refuse refuse)
{
    const QString& arg = arguments[i];
    if (arg == name) {
        if (i + 1 < arguments.size())
            value = arguments[++i];
    } else if (arg.startsWith(name) && arg.mid(name.size()).startsWith(u'=')) {
        value = arg.mid(name.size() + 1);
    } else {
        return false;
    }
    if (value.isEmpty())
        refuse(QStringLiteral("option '%1' needs a file name").arg(name));
    return true;
}
} // namespace

CommandLineInfo ParseCommandLine(const QStringList& arguments)
{
    CommandLineInfo info;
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
        } else if (arg == u"--record") {
            info.record = true;
        } else if (!TakeValue(arguments, i, u"--trace", info.traceFile, refuse)
            && !TakeValue(arguments, i, u"--get-wind-graph", info.windGraphFile, refuse)) {
            refuse((arg.startsWith(u'-') || arg.startsWith(u'/'))
                    ? QStringLiteral("unknown option '%1'").arg(arg)
                    : QStringLiteral("unexpected argument '%1'").arg(arg));
        }
    }
    return info;
}

QString CommandLineInfo::TraceFile() const
{
    return traceFile.isEmpty() ? qEnvironmentVariable("ZEPHYRIX_TRACE") : traceFile;
}

QString CommandLineRefusal(const CommandLineInfo& info)
{
    return QStringLiteral("zephyrix: %1\nTry 'zephyrix --help' for more information.\n").arg(info.error);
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
        "  --get-wind-graph FILE\n"
        "                      Ask the running program to write its graph to FILE as a bitmap, then\n"
        "                      exit: 0 when it was written, 1 when it was not, 2 when no program answers.\n"
        "  --record            Record in the background, without a window or a display; what each poll\n"
        "                      did goes to stderr. Ends on SIGTERM, SIGINT or SIGHUP.\n"
        "  --automation        Start for an automation client: no window; serve D-Bus requests.\n"
        "                      (-Automation, /Automation, -Embedding and /Embedding too.)\n");
}

QString VersionText()
{
    return QStringLiteral("Zephyrix 1.0\n");
}
