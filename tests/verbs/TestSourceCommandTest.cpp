/*
 * Runs the built program with --test-source against a local HTTP server and compares the CSV it
 * prints, or its one error line, with the exact text expected. Each test gets its own server,
 * whose answers come from FeedFileAnswer by path, so the tests need no outside network. The
 * program is told the format by option, which lets a test hand it a file of the wrong one. The
 * server also keeps the requests it received, which shows whether the program fetched anything at
 * all.
 */
#include <gtest/gtest.h>

#include "FeedFiles.h"
#include "LocalHttpServer.h"
#include "Program.h"
#include "TempSettings.h"

namespace {
const QString kZephyrix = QStringLiteral(ZEPHYRIX_EXECUTABLE);
// Expected output is this line followed by the rows of a case, so a change to the program's
// columns is made here and in each row below.
const QString kHeader = QStringLiteral("Station,Time (UTC),Wind Direction,Wind Direction (deg),Wind Speed "
                                       "(kts),Wind Gust (kts),Temperature (C)\r\n");

// The executable run as a script runs it, without a display, against a local server of each format's file.
class TestSourceCommand : public ::testing::Test {
protected:
    QString Url(const char* path) const { return m_server.Url(QString::fromLatin1(path)); }

    TempSettings m_settings;
    LocalHttpServer m_server { FeedFileAnswer };
};

TEST_F(TestSourceCommand, eachFormat_writesWhatItWouldRecord_byStationThenTime)
{
    // A value that is absent leaves its field empty, while a speed of 0 is written as 0, and a
    // station without any value still gets its row. Speeds come out in knots with all their
    // digits: 13.606911447084233 is 7 m/s (7 x 3600 / 1852) and 9.989200863930884 is 18.5 km/h
    // (18.5 / 1.852). As the comparison is of text, a change in rounding fails it.
    const struct {
        const char* format;
        const char* path;
        QString csv;
    } cases[] = {
        { "table", "/table.html",
            "Alpha Point,2026-12-22T13:30:00Z,NNE,,12.5,,14.3\r\n"
            "Bay,2026-12-22T13:30:00Z,,,0,,\r\n" },
        { "ndbc", "/ndbc.txt",
            "41001,2026-12-22T14:50:00Z,WSW,250,13.606911447084233,18.466522678185743,-1.5\r\n"
            "BURL1,2026-12-22T14:30:00Z,,,,,\r\n" },
        { "metar", "/metars.cache.csv.gz",
            "KBOS,2026-12-22T14:45:00Z,,,3,,-2\r\n"
            "KJFK,2026-12-22T14:50:00Z,NW,310,15,25,8.3\r\n" },
        { "swissmetnet", "/swiss.csv",
            "BER,2026-12-22T14:50:00Z,SSW,200,9.989200863930884,17.980561555075592,-0.5\r\n"
            "SMA,2026-12-22T14:50:00Z,,,,,\r\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        QStringList arguments { "--test-source", Url(c.path), "--format", c.format };
        // Zurich is an hour ahead of UTC in winter.
        if (QLatin1String(c.format) == "table")
            arguments << "--zone"
                      << "Europe/Zurich";
        const ProgramRun run = RunScripted(kZephyrix, arguments);
        EXPECT_EQ(run.code, 0);
        EXPECT_EQ(run.err, QString());
        EXPECT_EQ(run.out, kHeader + c.csv);
    }
}

TEST_F(TestSourceCommand, station_keepsOnlyTheStationsNamed)
{
    // Both spellings of a repeated option are used, and their names add up. KBOS is dropped, and
    // EGLL, which yields no row, is not an error.
    const ProgramRun run = RunScripted(kZephyrix,
        { "--test-source", Url("/metars.csv"), "--format", "metar", "--station", "KJFK", "--station=EGLL" });
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.out, kHeader + "KJFK,2026-12-22T14:50:00Z,NW,310,15,25,8.3\r\n");
}

TEST_F(TestSourceCommand, whatCannotBeRead_exitsWithOneLineAndWritesNothing)
{
    // The last two files are read without trouble in their own formats by the tests above, so it
    // is the mismatch of format that is refused, not the file.
    const struct {
        const char* format;
        const char* path;
        QString err;
    } cases[] = {
        { "metar", "/missing.csv",
            "zephyrix: The server answered 404 Not Found for " + Url("/missing.csv") + "\n" },
        { "ndbc", "/metars.csv",
            "zephyrix: The file at " + Url("/metars.csv")
                + " is not in the ndbc format: it has no header line naming STN\n" },
        { "table", "/swiss.csv",
            "zephyrix: The page at " + Url("/swiss.csv")
                + " has no 'Last updated:' time that can be read\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const ProgramRun run = RunScripted(kZephyrix, { "--test-source", Url(c.path), "--format", c.format });
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(run.err, c.err);
        // Not even the header line may appear, so output has to wait until the whole file has
        // proved readable.
        EXPECT_EQ(run.out, QString());
    }
}

TEST_F(TestSourceCommand, refusesOptionsItCannotUse_beforeAnyFetch)
{
    // An address that would work, so that a fetch made too early would reach the server and be
    // seen.
    const QString address = Url("/metars.csv");
    // Each err is the bare message; the loop adds the program's name and the line end.
    const struct {
        QStringList arguments;
        QString err;
    } cases[] = {
        { { "--test-source", address },
            "option '--test-source' needs --format table, ndbc, metar or swissmetnet" },
        { { "--test-source", address, "--format", "csv" },
            "option '--test-source' needs --format table, ndbc, metar or swissmetnet" },
        { { "--test-source", address, "--format", "metar", "--zone", "Europe/Zurich" },
            "option '--zone' goes with --format table" },
        { { "--test-source", address, "--format", "table", "--zone", "Mars/Olympus" },
            "option '--zone' needs a time zone the system knows, not 'Mars/Olympus'" },
        { { "--test-source", address, "--format", "metar", "--from", "2026-12-22" },
            "the options --from, --to, --units and --temperature go with --export-csv" },
        { { "--test-source", address, "--format", "metar", "--export-csv", "-" },
            "the options --export-csv and --test-source do not go together" },
        { { "--test-source", address, "--test-source", address, "--format", "metar" },
            "option '--test-source' is given twice" },
        { { "--test-source=", "--format", "metar" }, "option '--test-source' needs an address" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const ProgramRun run = RunScripted(kZephyrix, c.arguments);
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(run.err, "zephyrix: " + c.err + "\n");
        EXPECT_EQ(run.out, QString());
    }
    // One check after the loop covers every run in it, as the server belongs to this test alone.
    EXPECT_TRUE(m_server.Requests().empty());

    // Without the verb, its options are refused as any stray option is.
    const ProgramRun stray = RunScripted(kZephyrix, { "--format", "metar" });
    EXPECT_EQ(stray.code, 1);
    // This message has a second line pointing to --help, which the refusals above do not.
    EXPECT_EQ(stray.err,
        "zephyrix: the options --format and --zone go with --test-source\nTry 'zephyrix --help' for more "
        "information.\n");
}
} // namespace
