/*
 * Turns the program's arguments into a filled CommandLineInfo or a reason for refusing them, and
 * holds the texts for help, version and refusal. One walk over the list offers each argument to
 * the plain flags and then to a chain of helpers, which answer whether they took it and move the
 * shared index onto a value they used. Which options go together is judged after the walk, so
 * their order does not matter. Parsing goes on after a refusal and keeps the first reason, so a
 * caller must look at error before using the other fields.
 */
#include "CommandLine.h"

#include <utility>

#include <QRegularExpression>

#include "DateTime.h"

// Read here rather than with QCommandLineParser, because a refusal names the first argument that fails, as
// given: QCommandLineParser names unknown options without their dashes (in letters for one dash), reports a
// missing value before an earlier unknown option, takes what follows "--" as arguments, and accepts "-hv".
namespace {
// An option with a value, as "--name VALUE" or "--name=VALUE"; false when arguments[i] is another one.
template <class Refuse>
bool TakeValue(const QStringList& arguments, qsizetype& i, QStringView name, QString& value, Refuse refuse,
    const char* what = "a file name")
{
    const QString& arg = arguments[i];
    // The next argument is the value whatever it looks like: "--trace --help" traces to a file
    // named --help. i is left on the value, and the loop in ParseCommandLine then steps past it.
    if (arg == name) {
        if (i + 1 < arguments.size())
            value = arguments[++i];
    } else if (arg.startsWith(name) && arg.mid(name.size()).startsWith(u'=')) {
        // "--from=2024-05-01" loses the 6 characters of the name and the "=", which leaves
        // "2024-05-01". Without the "=", as in "--stationary" for --station, the argument is
        // another one.
        value = arg.mid(name.size() + 1);
    } else {
        return false;
    }
    // "--trace=" ends here. The callers therefore skip their own checks on an empty value, which
    // is already refused.
    if (value.isEmpty())
        refuse(QStringLiteral("option '%1' needs %2").arg(name, QLatin1String(what)));
    // True after a refusal too, since the argument was recognised and must not be offered to the
    // options that follow.
    return true;
}

// A day as YYYY-MM-DD, and only that, within the days a person may name.
template <class Refuse> std::optional<QDate> DayOf(QStringView option, const QString& text, Refuse refuse)
{
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    const QDate day = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    // The pattern fixes the digits and dashes, and the calendar catches the rest: 2023-02-30 has
    // the right form but is no real day.
    if (!form.match(text).hasMatch() || !day.isValid()) {
        refuse(QStringLiteral("option '%1' needs a day as YYYY-MM-DD, not '%2'").arg(option, text));
        return std::nullopt;
    }
    // Both limits are allowed themselves. 1899-12-31 is a real day and passes the test above, but
    // lies before 1900-01-01 and is refused here.
    if (day < FirstNamedDay() || day > LastNamedDay()) {
        refuse(QStringLiteral("option '%1' needs a day from %2 to %3, not '%4'")
                   .arg(option, FirstNamedDay().toString(Qt::ISODate), LastNamedDay().toString(Qt::ISODate),
                       text));
        return std::nullopt;
    }
    return day;
}

// --wind-rose FILE and --speed mean|gust: true when arguments[i] is one of them.
template <class Refuse>
bool TakeWindRoseOption(
    const QStringList& arguments, qsizetype& i, WindRoseOptions& options, bool& speedSeen, Refuse refuse)
{
    QString value;
    if (TakeValue(arguments, i, u"--speed", value, refuse, "mean or gust")) {
        // Noted apart from the value, because gusts is false both for "--speed mean" and for no
        // --speed at all.
        speedSeen = true;
        if (value == u"mean" || value == u"gust")
            options.gusts = value == u"gust";
        else if (!value.isEmpty())
            refuse(QStringLiteral("option '--speed' needs mean or gust, not '%1'").arg(value));
        return true;
    }
    if (!TakeValue(arguments, i, u"--wind-rose", value, refuse))
        return false;
    if (options.requested)
        refuse(QStringLiteral("option '--wind-rose' is given twice"));
    // Set even when the file is refused, so that CommandLineRefusal still sees the verb and prints
    // its one-line form.
    options.requested = true;
    options.file = value;
    // "Rose.PNG" passes, while "rose" and the export's "-" for standard output are refused.
    const bool known = value.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive)
        || value.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)
        || value.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive);
    if (!value.isEmpty() && !known)
        refuse(QStringLiteral("option '--wind-rose' needs a file ending in .csv, .png or .svg, not '%1'")
                   .arg(value));
    return true;
}

// The options of the export, the station, days and units also of the wind rose: true when arguments[i]
// is one of them.
template <class Refuse>
bool TakeExportOption(
    const QStringList& arguments, qsizetype& i, CsvExportOptions& options, bool& seen, Refuse refuse)
{
    // This flag and --utc leave seen alone: they go with the export only, and ParseCommandLine
    // checks each by its own field.
    if (arguments[i] == u"--spreadsheet-safe") {
        options.spreadsheetSafe = true;
        return true;
    }
    if (arguments[i] == u"--utc") {
        options.utc = true;
        return true;
    }
    QString value;
    if (TakeValue(arguments, i, u"--export-csv", value, refuse)) {
        if (options.requested)
            refuse(QStringLiteral("option '--export-csv' is given twice"));
        // The verb does not set seen, which marks the options that need a verb beside them.
        options.requested = true;
        options.file = value;
        return true;
    }
    // Each --station adds to the list, while a repeated --from or --to replaces the earlier day. A
    // refused day leaves its field without a value.
    if (TakeValue(arguments, i, u"--station", value, refuse, "a station name")) {
        if (!value.isEmpty())
            options.stations << value;
    } else if (TakeValue(arguments, i, u"--from", value, refuse, "a day as YYYY-MM-DD")) {
        if (!value.isEmpty())
            options.from = DayOf(u"--from", value, refuse);
    } else if (TakeValue(arguments, i, u"--to", value, refuse, "a day as YYYY-MM-DD")) {
        if (!value.isEmpty())
            options.to = DayOf(u"--to", value, refuse);
    } else if (!TakeValue(arguments, i, u"--units", options.speedUnit, refuse, "a unit")
        && !TakeValue(arguments, i, u"--temperature", options.temperatureUnit, refuse, "a unit")) {
        // Reached when neither --units nor --temperature took the argument. When one did, its text
        // is already in options, not checked against the known units, and control goes on to set
        // seen.
        return false;
    }
    seen = true;
    return true;
}

// The purge's own options: true when arguments[i] is one of them.
template <class Refuse>
bool TakePurgeOption(const QStringList& arguments, qsizetype& i, PurgeOptions& options, Refuse refuse)
{
    if (arguments[i] == u"--yes") {
        options.yes = true;
        return true;
    }
    QString value;
    if (!TakeValue(arguments, i, u"--purge-before", value, refuse, "a day as YYYY-MM-DD"))
        return false;
    if (options.requested)
        refuse(QStringLiteral("option '--purge-before' is given twice"));
    // Set before the day is checked, so a refused day still counts as a purge for
    // CommandLineRefusal. before is then an invalid QDate, which must not be used as a limit.
    options.requested = true;
    if (!value.isEmpty())
        options.before = DayOf(u"--purge-before", value, refuse).value_or(QDate());
    return true;
}

// --test-source ADDRESS, --format and --zone: true when arguments[i] is one of them.
template <class Refuse>
bool TakeTestSourceOption(
    const QStringList& arguments, qsizetype& i, TestSourceOptions& options, Refuse refuse)
{
    QString value;
    if (TakeValue(arguments, i, u"--test-source", value, refuse, "an address")) {
        if (options.requested)
            refuse(QStringLiteral("option '--test-source' is given twice"));
        options.requested = true;
        options.address = value;
        return true;
    }
    // The || stops at the first option that takes the argument, so i moves at most once. Format
    // and zone are stored as given; --station reaches this verb through TakeExportOption.
    return TakeValue(arguments, i, u"--format", options.format, refuse, "a format")
        || TakeValue(arguments, i, u"--zone", options.zone, refuse, "a time zone");
}
} // namespace

CommandLineInfo ParseCommandLine(const QStringList& arguments)
{
    CommandLineInfo info;
    // The checks on combinations run after the loop, so "--yes --bogus" is refused for the unknown
    // option and not for --yes without --purge-before.
    auto refuse = [&info](const QString& why) {
        if (info.error.isEmpty())
            info.error = why;
    };
    bool exportOption = false;
    bool speedOption = false;
    // The export, the purge and the wind rose take it.
    QString database;
    // TakeValue also moves i, so a value it used is not read again as an argument of its own.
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
        } else if (arg == u"--serve") {
            info.serve.requested = true;
        } else if (!TakeValue(arguments, i, u"--trace", info.traceFile, refuse)
            && !TakeValue(arguments, i, u"--get-wind-graph", info.windGraphFile, refuse)
            && !TakeValue(arguments, i, u"--database", database, refuse)
            && !TakeValue(arguments, i, u"--listen", info.serve.listen, refuse, "an address as ADDR:PORT")
            && !TakeExportOption(arguments, i, info.exportCsv, exportOption, refuse)
            && !TakePurgeOption(arguments, i, info.purge, refuse)
            && !TakeWindRoseOption(arguments, i, info.windRose, speedOption, refuse)
            && !TakeTestSourceOption(arguments, i, info.testSource, refuse)) {
            // A leading slash marks an option, as in /Automation, so a stray "/tmp/x.csv" is
            // called an unknown option and a stray "x.csv" an unexpected argument.
            refuse((arg.startsWith(u'-') || arg.startsWith(u'/'))
                    ? QStringLiteral("unknown option '%1'").arg(arg)
                    : QStringLiteral("unexpected argument '%1'").arg(arg));
        }
    }
    CsvExportOptions& csv = info.exportCsv;
    PurgeOptions& purge = info.purge;
    WindRoseOptions& rose = info.windRose;
    TestSourceOptions& source = info.testSource;
    ServeOptions& serve = info.serve;
    // One --database fills the field of all four verbs, whichever was requested. The source test
    // has no such field, and a check below refuses the option there.
    csv.database = purge.database = rose.database = serve.database = database;
    QStringList verbs;
    // The order of this list, not of the command line, decides the message: "--serve --export-csv
    // a.csv" is refused as "--export-csv and --serve". Of three verbs, the first two are named.
    for (const auto& [requested, name] : { std::pair { csv.requested, "--export-csv" },
             std::pair { purge.requested, "--purge-before" }, std::pair { rose.requested, "--wind-rose" },
             std::pair { source.requested, "--test-source" }, std::pair { serve.requested, "--serve" } }) {
        if (requested)
            verbs << QLatin1String(name);
    }
    // Past this test at most one verb is requested, and the later branches rely on that. The
    // narrower rules for the wind rose and the source test stand before the general one on
    // exportOption, which lets both verbs through. It does not let a purge through, so
    // "--purge-before 2024-01-01 --from 2023-01-01" is refused there. --from and --to may name the
    // same day, as both ends are included.
    if (verbs.size() > 1)
        refuse(QStringLiteral("the options %1 and %2 do not go together").arg(verbs[0], verbs[1]));
    else if (rose.requested && (!csv.speedUnit.isEmpty() || !csv.temperatureUnit.isEmpty()))
        refuse(QStringLiteral("the options --units and --temperature go with --export-csv"));
    else if (rose.requested && csv.stations.size() != 1)
        refuse(QStringLiteral("option '--wind-rose' needs one --station NAME"));
    else if (source.requested
        && (csv.from || csv.to || !csv.speedUnit.isEmpty() || !csv.temperatureUnit.isEmpty()))
        refuse(QStringLiteral("the options --from, --to, --units and --temperature go with --export-csv"));
    else if (!source.requested && (!source.format.isEmpty() || !source.zone.isEmpty()))
        refuse(QStringLiteral("the options --format and --zone go with --test-source"));
    else if (exportOption && !csv.requested && !rose.requested && !source.requested)
        refuse(QStringLiteral("the options --station, --from, --to, --units, --temperature and --database go "
                              "with --export-csv"));
    else if (csv.from && csv.to && *csv.from > *csv.to)
        refuse(QStringLiteral("--from %1 is after --to %2")
                   .arg(csv.from->toString(Qt::ISODate), csv.to->toString(Qt::ISODate)));
    else if (csv.spreadsheetSafe && !csv.requested)
        refuse(QStringLiteral("the option --spreadsheet-safe goes with --export-csv"));
    else if (csv.utc && !csv.requested)
        refuse(QStringLiteral("the option --utc goes with --export-csv"));
    else if (!database.isEmpty() && !csv.requested && !purge.requested && !rose.requested && !serve.requested)
        refuse(QStringLiteral(
            "the option --database goes with --export-csv, --purge-before, --wind-rose or --serve"));
    else if (serve.requested && info.record)
        refuse(QStringLiteral("the options --serve and --record do not go together; the recorder serves "
                              "the view when the settings turn it on"));
    else if (!serve.listen.isEmpty() && !serve.requested)
        refuse(QStringLiteral("the option --listen goes with --serve"));

    else if (purge.yes && !purge.requested)
        refuse(QStringLiteral("the option --yes goes with --purge-before"));
    else if (speedOption && !rose.requested)
        refuse(QStringLiteral("the option --speed goes with --wind-rose"));
    // TakeExportOption gathers --station in the export's options for all three verbs that take it,
    // so the others get their copies here.
    source.stations = csv.stations;
    if (rose.requested) {
        // value(0) gives an empty string for an empty list, where [0] would be out of range. That
        // happens when the wind rose has just been refused for lack of a station.
        rose.station = csv.stations.value(0);
        rose.from = csv.from;
        rose.to = csv.to;
    }
    return info;
}

QString CommandLineInfo::TraceFile() const
{
    // The variable is read at each call, and an unset one gives an empty string.
    return traceFile.isEmpty() ? qEnvironmentVariable("ZEPHYRIX_TRACE") : traceFile;
}

QString CommandLineRefusal(const CommandLineInfo& info)
{
    // Goes by requested, not by a valid value: "--purge-before soon" prints the reason alone,
    // while "--yes" without a verb also gets the pointer to the help.
    if (info.exportCsv.requested || info.purge.requested || info.windRose.requested
        || info.testSource.requested || info.serve.requested)
        return QStringLiteral("zephyrix: %1\n").arg(info.error);
    return QStringLiteral("zephyrix: %1\nTry 'zephyrix --help' for more information.\n").arg(info.error);
}

QString CommandLineHelp()
{
    // Nothing ties this text to the parser, so an option added or renamed above must be changed
    // here too. The units, formats and default address it names are not checked in
    // ParseCommandLine either.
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
        "  --export-csv FILE   Write the recorded observations to FILE as CSV (- for standard output),\n"
        "                      without a window or a display, then exit: 0 when written, 1 when not.\n"
        "    --station NAME    Only this station, named exactly as recorded; give it again for more.\n"
        "    --from YYYY-MM-DD, --to YYYY-MM-DD\n"
        "                      Only the days from and to these, both included.\n"
        "    --units UNIT      Wind speed in kts (the default), m/s, km/h, mph or Beaufort.\n"
        "    --temperature C|F Temperature in C (the default) or F.\n"
        "    --spreadsheet-safe\n"
        "                      Write a text that begins with =, +, - or @ after a ', so that a\n"
        "                      spreadsheet shows it instead of running it as a formula. Without it,\n"
        "                      every text is written exactly as recorded.\n"
        "    --utc             Write each time as UTC, 2026-10-25T01:05:00Z, under Time (UTC); without\n"
        "                      it, each time is the local time recorded with it.\n"
        "    --database PATH   Read PATH instead of the database the settings name.\n"
        "  --purge-before YYYY-MM-DD\n"
        "                      Delete the observations from before that day, without a window or a\n"
        "                      display, then exit: 0 when deleted, 1 when not. Asks first on a terminal.\n"
        "    --yes             Delete without asking, as a script must.\n"
        "    --database PATH   Purge PATH instead of the database the settings name.\n"
        "  --wind-rose FILE    Write one station's wind rose to FILE, without a window or a display,\n"
        "                      then exit: 0 when written, 1 when not. FILE ending .csv gets the counts\n"
        "                      as a table, .png or .svg an 800 x 800 picture.\n"
        "    --station NAME    The station, named exactly as recorded.\n"
        "    --from YYYY-MM-DD, --to YYYY-MM-DD\n"
        "                      Only the days from and to these, both included.\n"
        "    --speed mean|gust Count the mean speeds (the default) or the gusts; an observation\n"
        "                      without a gust counts as missing.\n"
        "    --database PATH   Read PATH instead of the database the settings name.\n"
        "  --test-source ADDRESS\n"
        "                      Fetch ADDRESS once and write what a source there would record as CSV\n"
        "                      on standard output, without a window or a display, then exit: 0 when\n"
        "                      it was read, 1 when not.\n"
        "    --format FORMAT   The source's format: table, ndbc, metar or swissmetnet.\n"
        "    --zone ZONE       The time zone of a table page's stamps, as Europe/Zurich; without it,\n"
        "                      this computer's.\n"
        "    --station NAME    Only this station, named exactly as the source names it; give it\n"
        "                      again for more.\n"
        "  --serve             Serve the read-only web view of the record, without recording and\n"
        "                      without a window or a display, until SIGTERM, SIGINT or SIGHUP.\n"
        "    --listen ADDR:PORT\n"
        "                      Listen there instead of 127.0.0.1:8766; on another address than\n"
        "                      loopback a key is made and printed, which visitors must give.\n"
        "    --database PATH   Serve PATH instead of the database the settings name.\n"
        "  --automation        Start for an automation client: no window; serve D-Bus requests.\n"
        "                      (-Automation, /Automation, -Embedding and /Embedding too.)\n");
}

QString ProgramVersion()
{
    return QStringLiteral("1.0");
}

QString VersionText()
{
    // Takes the number from ProgramVersion, so that a new one is set in one place.
    return QStringLiteral("Zephyrix %1\n").arg(ProgramVersion());
}
