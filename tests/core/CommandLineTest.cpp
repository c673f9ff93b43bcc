/*
 * Runs argument lists through ParseCommandLine and checks the CommandLineInfo that comes back: the
 * mode asked for, the values it carries and the error text, which is empty when the line is
 * accepted. The lists hold the arguments without the program name. The larger tests walk a table
 * whose rows pair a list with the expected outcome, so a new rule is covered by adding a row.
 * Those tables compare refusals word for word, except the first one, and some tests pass the
 * result on to CommandLineRefusal to check the message shown for it. Rows share no state, since
 * each parse starts from its own list.
 */
#include <gtest/gtest.h>

#include "core/CommandLine.h"

// Spelling and case both count: a single dash or a slash goes with the capitalised Embedding and
// Automation, while the lower-case word needs two dashes, so '-automation' is refused just like
// the misspelt '--automaton'. A bare word such as 'Data.db' is refused too.
TEST(CommandLine, switches)
{
    struct Case {
        QStringList args;
        bool automated;
        bool help;
        bool version;
        const char* traceFile;
        // Tells whether an error is expected, not its wording. It is independent of the other
        // flags: '--bogus --help' is refused and still reports help, so an unknown option does not
        // hide a later --help.
        bool refused;
        // The default lets rows without a graph file end at refused.
        const char* windGraphFile = "";
    };
    // A value may follow its option as the next argument or after '='. '--get-wind-graph' is
    // refused both when the list ends there and when nothing follows the '=', and the near miss
    // '--get-wind-graphs=g.bmp' is not taken for the shorter option.
    const Case cases[] = {
        { {}, false, false, false, "", false },
        { { "-Embedding" }, true, false, false, "", false },
        { { "/Embedding" }, true, false, false, "", false },
        { { "-Automation" }, true, false, false, "", false },
        { { "/Automation" }, true, false, false, "", false },
        { { "--automation" }, true, false, false, "", false },
        { { "--help" }, false, true, false, "", false },
        { { "-h" }, false, true, false, "", false },
        { { "--version" }, false, false, true, "", false },
        { { "--trace", "/tmp/z.trace" }, false, false, false, "/tmp/z.trace", false },
        { { "--trace=/tmp/y.trace", "--automation" }, true, false, false, "/tmp/y.trace", false },
        { { "--trace" }, false, false, false, "", true },
        { { "--automaton" }, false, false, false, "", true },
        { { "-automation" }, false, false, false, "", true },
        { { "Data.db" }, false, false, false, "", true },
        { { "--bogus", "--help" }, false, true, false, "", true },
        { { "--get-wind-graph", "g.bmp" }, false, false, false, "", false, "g.bmp" },
        { { "--get-wind-graph=/tmp/g.bmp" }, false, false, false, "", false, "/tmp/g.bmp" },
        { { "--get-wind-graph" }, false, false, false, "", true },
        { { "--get-wind-graph=" }, false, false, false, "", true },
        { { "--get-wind-graphs=g.bmp" }, false, false, false, "", true },
    };
    for (const Case& c : cases) {
        // Puts the joined arguments into the failure message; without them a failing check in the
        // loop would not tell which row it came from.
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const CommandLineInfo info = ParseCommandLine(c.args);
        EXPECT_EQ(info.RunAutomated(), c.automated);
        EXPECT_EQ(info.help, c.help);
        EXPECT_EQ(info.version, c.version);
        // Compared for refused rows as well, so '--trace' without a value must leave the name
        // empty.
        EXPECT_EQ(info.traceFile, QString::fromUtf8(c.traceFile));
        EXPECT_EQ(info.windGraphFile, QString::fromUtf8(c.windGraphFile));
        // The error text doubles as the refusal flag. It is streamed so that a row refused by
        // mistake shows the reason.
        EXPECT_EQ(!info.error.isEmpty(), c.refused) << info.error.toStdString();
    }
}

TEST(CommandLine, exportCsvOptions)
{
    struct Case {
        QStringList args;
        const char* error; // "" when accepted
        // Names are expected in the order given, as --station may be repeated. In '--station
        // --odd' the second argument becomes a station name, because the argument after --station
        // is taken as its value even when it starts with dashes.
        QStringList stations = {};
        // Days are written as text here, and an empty text means that the option was not given.
        const char* from = "";
        const char* to = "";
    };
    // The day rows separate two refusals. Text that is not a real day in the exact form YYYY-MM-DD
    // gets the format message: 2026-02-30 does not exist, 2026-1-02 lacks a digit and
    // 2026-01-02T00:00 has a time attached. A well-formed day outside the range gets the range
    // message, and both ends, 1900-01-01 and 9998-12-31, are still accepted. --from may equal
    // --to, which asks for a single day, but may not lie after it.
    const Case cases[] = {
        { { "--export-csv", "out.csv" }, "" },
        { { "--export-csv=-", "--station", "Perth", "--station=Rottnest Island", "--station", "--odd" }, "",
            { "Perth", "Rottnest Island", "--odd" } },
        { { "--export-csv", "o.csv", "--from", "2026-12-22", "--to=2026-12-22" }, "", {}, "2026-12-22",
            "2026-12-22" },
        { { "--export-csv", "o.csv", "--from", "2024-02-29" }, "", {}, "2024-02-29" },
        { { "--export-csv", "o.csv", "--from", "1900-01-01", "--to", "9998-12-31" }, "", {}, "1900-01-01",
            "9998-12-31" },
        { { "--export-csv", "o.csv", "--from", "1899-12-31" },
            "option '--from' needs a day from 1900-01-01 to 9998-12-31, not '1899-12-31'" },
        { { "--export-csv", "o.csv", "--to", "9999-12-31" },
            "option '--to' needs a day from 1900-01-01 to 9998-12-31, not '9999-12-31'" },
        { { "--export-csv" }, "option '--export-csv' needs a file name" },
        { { "--export-csv", "o.csv", "--station=" }, "option '--station' needs a station name" },
        { { "--export-csv", "o.csv", "--from", "2026-02-30" },
            "option '--from' needs a day as YYYY-MM-DD, not '2026-02-30'" },
        { { "--export-csv", "o.csv", "--to", "2026-1-02" },
            "option '--to' needs a day as YYYY-MM-DD, not '2026-1-02'" },
        { { "--export-csv", "o.csv", "--to", "2026-01-02T00:00" },
            "option '--to' needs a day as YYYY-MM-DD, not '2026-01-02T00:00'" },
        { { "--export-csv", "o.csv", "--from", "2026-12-23", "--to", "2026-12-22" },
            "--from 2026-12-23 is after --to 2026-12-22" },
        { { "--export-csv", "a.csv", "--export-csv", "b.csv" }, "option '--export-csv' is given twice" },
        { { "--spreadsheet-safe", "--export-csv", "o.csv" }, "" },
        { { "--spreadsheet-safe" }, "the option --spreadsheet-safe goes with --export-csv" },
        { { "--wind-rose", "r.csv", "--station", "Perth", "--spreadsheet-safe" },
            "the option --spreadsheet-safe goes with --export-csv" },
        { { "--export-csv", "o.csv", "--utc" }, "" },
        { { "--wind-rose", "r.csv", "--station", "Perth", "--utc" },
            "the option --utc goes with --export-csv" },
        { { "--station", "Perth" },
            "the options --station, --from, --to, --units, --temperature and --database go with "
            "--export-csv" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const CommandLineInfo info = ParseCommandLine(c.args);
        EXPECT_EQ(info.error, QString::fromUtf8(c.error));
        // A refused line promises nothing about the remaining fields, so they are checked for
        // accepted rows alone.
        if (!info.error.isEmpty())
            continue;
        EXPECT_TRUE(info.exportCsv.requested);
        // The expected flag is read from the row's own arguments, which works because this switch
        // takes no value and so stands as a whole argument. The same holds for --utc below.
        EXPECT_EQ(info.exportCsv.spreadsheetSafe, c.args.contains(u"--spreadsheet-safe"));
        EXPECT_EQ(info.exportCsv.utc, c.args.contains(u"--utc"));
        EXPECT_EQ(info.exportCsv.stations, c.stations);
        // An absent day becomes a null QDate through value_or, and fromString makes a null QDate
        // of the empty text as well, so a row without the option compares equal without a special
        // case.
        EXPECT_EQ(
            info.exportCsv.from.value_or(QDate()), QDate::fromString(QString::fromUtf8(c.from), Qt::ISODate));
        EXPECT_EQ(
            info.exportCsv.to.value_or(QDate()), QDate::fromString(QString::fromUtf8(c.to), Qt::ISODate));
    }
}

// The second line with the help hint depends on the line asking for an export, not on the kind of
// mistake: the same unknown option gives one line with --export-csv and two without it.
TEST(CommandLine, exportRefusal_isOneLineWithoutTheHelpHint_otherRefusalsKeepIt)
{
    EXPECT_EQ(CommandLineRefusal(ParseCommandLine({ "--export-csv", "o.csv", "--bogus" })),
        "zephyrix: unknown option '--bogus'\n");
    EXPECT_EQ(CommandLineRefusal(ParseCommandLine({ "--bogus" })),
        "zephyrix: unknown option '--bogus'\nTry 'zephyrix --help' for more information.\n");
}

// The parser passes these values on as typed: '-' stays '-', and the units keep their spelling
// instead of turning into some internal code.
TEST(CommandLine, exportCsvValues_areKeptAsGiven)
{
    const CommandLineInfo info = ParseCommandLine(
        { "--export-csv", "-", "--units", "m/s", "--temperature=F", "--database", "/data/Wind.db" });
    // Stops the test here on a refusal, as the comparisons below would then add nothing but
    // follow-on failures.
    ASSERT_TRUE(info.error.isEmpty()) << info.error.toStdString();
    EXPECT_TRUE(info.exportCsv.requested);
    EXPECT_EQ(info.exportCsv.file, "-");
    EXPECT_EQ(info.exportCsv.speedUnit, "m/s");
    EXPECT_EQ(info.exportCsv.temperatureUnit, "F");
    EXPECT_EQ(info.exportCsv.database, "/data/Wind.db");
}

// Purging has its own rules for what may accompany it: --yes and --database do, in whatever order
// the rows try, while the export's filters such as --station are refused.
TEST(CommandLine, purgeBeforeOptions)
{
    struct Case {
        QStringList args;
        const char* error; // "" when accepted
        const char* before = "";
        bool yes = false;
        const char* database = "";
    };
    // A missing value and an empty one get the same message, which quotes nothing; a bad value is
    // quoted at the end. 0001-01-01 has the right form and so fails on the range, whereas
    // 22/12/2026 fails on the form. --database is shared by several modes, so on its own it is
    // refused with a list of those it goes with. '-y' is no short form of --yes.
    const Case cases[] = {
        { { "--purge-before", "2026-12-22" }, "", "2026-12-22" },
        { { "--purge-before=2024-02-29", "--yes", "--database", "/data/Wind.db" }, "", "2024-02-29", true,
            "/data/Wind.db" },
        { { "--yes", "--database=Wind.db", "--purge-before", "2026-01-01" }, "", "2026-01-01", true,
            "Wind.db" },
        { { "--purge-before" }, "option '--purge-before' needs a day as YYYY-MM-DD" },
        { { "--purge-before=" }, "option '--purge-before' needs a day as YYYY-MM-DD" },
        { { "--purge-before", "2026-02-30" },
            "option '--purge-before' needs a day as YYYY-MM-DD, not '2026-02-30'" },
        { { "--purge-before", "1900-01-01" }, "", "1900-01-01" },
        { { "--purge-before", "0001-01-01" },
            "option '--purge-before' needs a day from 1900-01-01 to 9998-12-31, not '0001-01-01'" },
        { { "--purge-before", "9999-01-01" },
            "option '--purge-before' needs a day from 1900-01-01 to 9998-12-31, not '9999-01-01'" },
        { { "--purge-before", "22/12/2026" },
            "option '--purge-before' needs a day as YYYY-MM-DD, not '22/12/2026'" },
        { { "--purge-before", "2026-12-22", "--purge-before", "2026-12-23" },
            "option '--purge-before' is given twice" },
        { { "--purge-before", "2026-12-22", "--yes", "--database" },
            "option '--database' needs a file name" },
        { { "--purge-before", "2026-12-22", "--export-csv", "o.csv" },
            "the options --export-csv and --purge-before do not go together" },
        { { "--purge-before", "2026-12-22", "--station", "Perth" },
            "the options --station, --from, --to, --units, --temperature and --database go with "
            "--export-csv" },
        { { "--yes" }, "the option --yes goes with --purge-before" },
        { { "--database", "Wind.db" },
            "the option --database goes with --export-csv, --purge-before, --wind-rose or --serve" },
        { { "--purge-before", "2026-12-22", "-y" }, "unknown option '-y'" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const CommandLineInfo info = ParseCommandLine(c.args);
        EXPECT_EQ(info.error, QString::fromUtf8(c.error));
        if (!info.error.isEmpty())
            continue;
        EXPECT_TRUE(info.purge.requested);
        // Guards against the shared --database switching on the export as a side effect.
        EXPECT_FALSE(info.exportCsv.requested);
        // Compared without value_or, unlike the export's days, since an accepted purge has a day
        // in every row.
        EXPECT_EQ(info.purge.before, QDate::fromString(QString::fromUtf8(c.before), Qt::ISODate));
        EXPECT_EQ(info.purge.yes, c.yes);
        EXPECT_EQ(info.purge.database, QString::fromUtf8(c.database));
    }
}

// A wind rose takes exactly one station, in contrast to the export, and shares the rules for days
// with it.
TEST(CommandLine, windRoseOptions)
{
    struct Case {
        QStringList args;
        const char* error; // "" when accepted
        const char* file = "";
        const char* station = "";
        const char* from = "";
        const char* to = "";
        const char* database = "";
        // The last --speed wins: '--speed=gust --speed mean' expects false here. A repeated
        // --wind-rose is refused instead.
        bool gusts = false;
    };
    // The ending of the file name has to be .csv, .png or .svg in upper or lower case, so R.SVG
    // and Rose.Png pass. '-' has no such ending and is refused, though --export-csv accepts it.
    // Where two modes are combined, the clash is reported before the missing station:
    // '--export-csv o.csv --wind-rose rose.csv' names no station, yet the message is about the two
    // options.
    const Case cases[] = {
        { { "--wind-rose", "rose.csv", "--station", "Perth" }, "", "rose.csv", "Perth" },
        { { "--wind-rose", "rose.csv", "--station", "Perth", "--speed", "gust" }, "", "rose.csv", "Perth", "",
            "", "", true },
        { { "--speed=gust", "--speed", "mean", "--wind-rose", "rose.csv", "--station", "Perth" }, "",
            "rose.csv", "Perth" },
        { { "--wind-rose", "rose.csv", "--station", "Perth", "--speed", "Gust" },
            "option '--speed' needs mean or gust, not 'Gust'" },
        { { "--wind-rose", "rose.csv", "--station", "Perth", "--speed" },
            "option '--speed' needs mean or gust" },
        { { "--export-csv", "o.csv", "--speed", "gust" }, "the option --speed goes with --wind-rose" },
        { { "--station=Perth West", "--wind-rose=R.SVG", "--from", "2026-12-01", "--to=2026-12-07",
              "--database", "/data/Wind.db" },
            "", "R.SVG", "Perth West", "2026-12-01", "2026-12-07", "/data/Wind.db" },
        { { "--wind-rose", "out/Rose.Png", "--station", "Perth", "--to", "2026-12-07" }, "", "out/Rose.Png",
            "Perth", "", "2026-12-07" },
        { { "--wind-rose" }, "option '--wind-rose' needs a file name" },
        { { "--wind-rose", "rose.txt", "--station", "Perth" },
            "option '--wind-rose' needs a file ending in .csv, .png or .svg, not 'rose.txt'" },
        { { "--wind-rose", "-", "--station", "Perth" },
            "option '--wind-rose' needs a file ending in .csv, .png or .svg, not '-'" },
        { { "--wind-rose", "rose.csv" }, "option '--wind-rose' needs one --station NAME" },
        { { "--wind-rose", "rose.csv", "--station", "Perth", "--station", "Albany" },
            "option '--wind-rose' needs one --station NAME" },
        { { "--wind-rose", "a.csv", "--wind-rose", "b.csv", "--station", "Perth" },
            "option '--wind-rose' is given twice" },
        { { "--wind-rose", "rose.csv", "--station", "Perth", "--units", "m/s" },
            "the options --units and --temperature go with --export-csv" },
        { { "--wind-rose", "rose.csv", "--station", "Perth", "--from", "2026-12-08", "--to", "2026-12-07" },
            "--from 2026-12-08 is after --to 2026-12-07" },
        { { "--wind-rose", "rose.csv", "--station", "Perth", "--from", "8/12/2026" },
            "option '--from' needs a day as YYYY-MM-DD, not '8/12/2026'" },
        { { "--export-csv", "o.csv", "--wind-rose", "rose.csv" },
            "the options --export-csv and --wind-rose do not go together" },
        { { "--purge-before", "2026-12-22", "--wind-rose", "rose.csv" },
            "the options --purge-before and --wind-rose do not go together" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const CommandLineInfo info = ParseCommandLine(c.args);
        EXPECT_EQ(info.error, QString::fromUtf8(c.error));
        if (!info.error.isEmpty())
            continue;
        const WindRoseOptions& rose = info.windRose;
        EXPECT_TRUE(rose.requested);
        // The station, days and database must end up in the wind rose's options without requesting
        // an export, although both modes accept them.
        EXPECT_FALSE(info.exportCsv.requested);
        EXPECT_EQ(rose.file, QString::fromUtf8(c.file));
        EXPECT_EQ(rose.station, QString::fromUtf8(c.station));
        EXPECT_EQ(rose.from.value_or(QDate()), QDate::fromString(QString::fromUtf8(c.from), Qt::ISODate));
        EXPECT_EQ(rose.to.value_or(QDate()), QDate::fromString(QString::fromUtf8(c.to), Qt::ISODate));
        EXPECT_EQ(rose.database, QString::fromUtf8(c.database));
        EXPECT_EQ(rose.gusts, c.gusts);
    }
    // With --wind-rose on the line the refusal is a single line, as for an export.
    EXPECT_EQ(CommandLineRefusal(ParseCommandLine({ "--wind-rose", "rose.csv" })),
        "zephyrix: option '--wind-rose' needs one --station NAME\n");
}

// What counts is whether --purge-before is present. With it, a bad day gives one line; a lone
// --yes belongs to no requested mode and keeps the hint.
TEST(CommandLine, purgeRefusal_isOneLineWithoutTheHelpHint)
{
    EXPECT_EQ(CommandLineRefusal(ParseCommandLine({ "--purge-before", "2026-13-01" })),
        "zephyrix: option '--purge-before' needs a day as YYYY-MM-DD, not '2026-13-01'\n");
    EXPECT_EQ(CommandLineRefusal(ParseCommandLine({ "--yes" })),
        "zephyrix: the option --yes goes with --purge-before\nTry 'zephyrix --help' for more information.\n");
}

// --listen needs --serve, but the two may come in either order.
TEST(CommandLine, serveOptions)
{
    struct Case {
        QStringList args;
        const char* error; // "" when accepted
        const char* listen = "";
        const char* database = "";
    };
    // Without --listen the address stays empty; the parser fills in no default. An IPv6 address is
    // written in brackets, as in [::1]:9000, which sets its own colons apart from the one before
    // the port.
    const Case cases[] = {
        { { "--serve" }, "" },
        { { "--serve", "--listen", "0.0.0.0:8766", "--database=/data/Wind.db" }, "", "0.0.0.0:8766",
            "/data/Wind.db" },
        { { "--listen=[::1]:9000", "--serve" }, "", "[::1]:9000" },
        { { "--serve", "--listen" }, "option '--listen' needs an address as ADDR:PORT" },
        { { "--listen", "127.0.0.1:8766" }, "the option --listen goes with --serve" },
        { { "--serve", "--record" },
            "the options --serve and --record do not go together; the recorder serves the view when the "
            "settings turn it on" },
        { { "--serve", "--export-csv", "o.csv" }, "the options --export-csv and --serve do not go together" },
        { { "--serve", "--station", "Perth" },
            "the options --station, --from, --to, --units, --temperature and --database go with "
            "--export-csv" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const CommandLineInfo info = ParseCommandLine(c.args);
        EXPECT_EQ(info.error, QString::fromUtf8(c.error));
        // Looks at the row's expected text, not at the parsed error as the other tables do. A row
        // that should be accepted but is refused therefore still runs the checks below.
        if (*c.error)
            continue;
        EXPECT_TRUE(info.serve.requested);
        EXPECT_EQ(info.serve.listen, QString::fromUtf8(c.listen));
        EXPECT_EQ(info.serve.database, QString::fromUtf8(c.database));
    }
}
