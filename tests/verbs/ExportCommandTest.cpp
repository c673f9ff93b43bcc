/*
 * Checks the CSV export, and at some points the wind rose, by running the executable and comparing
 * its exit code, output streams and files with what is expected. The fixture gives a new database
 * two stations and three observations, and several tests add or replace rows through connections
 * of their own before they start the child process. Some runs write to standard output, others to
 * the file that Out names. The cases cover options, refusals, text that a spreadsheet would run,
 * the repeated hour in autumn and files of the older layout.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "DbRows.h"
#include "Program.h"
#include "ComputerZone.h"
#include "TempDatabase.h"
#include "TempSettings.h"
#include "TextLayoutDatabase.h"
#include "db/DaoDatabase.h"
#include "db/Schema.h"

namespace {
const QString kZephyrix = QStringLiteral(ZEPHYRIX_EXECUTABLE);

// The executable run as a script runs it, without a display.
class ExportCommand : public ::testing::Test {
protected:
    // The stations get the numbers 1 and 2 in the order of insertion; directions 8 and 3 come out
    // as SW and E. The last row has neither temperature nor direction, so that an export shows how
    // a missing value looks beside a speed of 0.
    void SetUp() override
    {
        m_path = m_database.Create();
        CDaoDatabase db;
        db.Open(m_path);
        db.Execute(QStringLiteral("INSERT INTO Station (Station) VALUES ('Perth'), ('Albany')"));
        InsertObservations(db,
            QStringLiteral(
                "VALUES (1, '2026-12-22 14:00:00', 21.5, 8, 12.5), "
                "(2, '2026-12-22 14:00:00', 18, 3, 20), (1, '2026-12-23 09:00:00', NULL, NULL, 0)"));
    }

    static ProgramRun Export(const QStringList& arguments) { return RunScripted(kZephyrix, arguments); }

    QString Out() const { return m_database.FilePath(QStringLiteral("out.csv")); }

    TempSettings m_settings;
    TempDatabase m_database;
    QString m_path;
};

TEST_F(ExportCommand, dash_writesTheFileToStandardOutput)
{
    CDaoDatabase db;
    db.Open(m_path);
    // Only one row gets a gust and degrees, so the output has both filled and empty cells in these
    // columns.
    db.Execute(QStringLiteral("UPDATE Observations SET WindGust = 18.4, WindDirDeg = 226 "
                              "WHERE StationID = 1 AND ObsTime = '2026-12-22 14:00:00'"));
    db.Close();
    const ProgramRun run = Export({ "--export-csv", "-", "--database", m_path });
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out,
        "Station,Time,Temperature (C),Wind Direction,Wind Speed (kts),Wind Gust (kts),Wind Direction "
        "(deg)\r\n"
        "Albany,2026-12-22T14:00:00,18,E,20,,\r\n"
        "Perth,2026-12-22T14:00:00,21.5,SW,12.5,18.4,226\r\n"
        "Perth,2026-12-23T09:00:00,,,0,,\r\n");
}

TEST_F(ExportCommand, withoutOptions_readsTheSettingsDatabaseInKnotsAndCWhateverTheWindowShows)
{
    // Both units differ from the ones the export must use, so a header that took them from here
    // would fail the comparison.
    m_settings.WriteFile("[Display]\nSpeedUnit=m/s\nTemperatureUnit=F\n");
    const ProgramRun run = Export({ "--export-csv", Out() });
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(ReadFileBytes(Out()).startsWith("Station,Time,Temperature (C),Wind Direction,Wind Speed "
                                                "(kts),Wind Gust (kts),Wind Direction (deg)\r\n"));
    EXPECT_EQ(ReadFileBytes(Out()).count("\r\n"), 4);
}

TEST_F(ExportCommand, optionsChooseStationsDaysAndUnits)
{
    CDaoDatabase db;
    db.Open(m_path);
    db.Execute(
        QStringLiteral("UPDATE Observations SET WindGust = 17.5 WHERE ObsTime = '2026-12-23 09:00:00'"));
    db.Close();
    // The arguments mix the forms --name=value and --name value. The same day as --from and --to
    // means that whole day, so the row of 09:00 is in. A gust of 17.5 knots is Beaufort 5, and the
    // missing temperature stays empty instead of turning into 32 F.
    const ProgramRun run = Export({ "--export-csv=" + Out(), "--database=" + m_path, "--station", "Perth",
        "--from", "2026-12-23", "--to", "2026-12-23", "--units", "Beaufort", "--temperature", "F" });
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_EQ(ReadFileBytes(Out()),
        "Station,Time,Temperature (F),Wind Direction,Wind Speed (Beaufort),Wind Gust (Beaufort),Wind "
        "Direction "
        "(deg)\r\n"
        "Perth,2026-12-23T09:00:00,,,0,5,\r\n");
}

TEST_F(ExportCommand, spreadsheetSafe_startsTextThatASpreadsheetWouldRunWithAnApostrophe_andNoNumber)
{
    CDaoDatabase db;
    db.Open(m_path);
    db.Execute(QStringLiteral("DELETE FROM Observations"));
    db.Execute(QStringLiteral("INSERT INTO WindDirection VALUES (17, '@N', NULL)"));
    // The first five begin with =, +, - or @ and must be marked; in a=b the sign stands inside, so
    // that name stays as it is.
    const char* names[] = { "=1+2", "+61 8", "-3.5", "@SUM(A1)", "=HYPERLINK(\"x\",\"y\")", "a=b" };
    for (const char* name : names) {
        db.Execute(QStringLiteral("INSERT INTO Station (Station) VALUES (?)"), { QString::fromUtf8(name) });
        // last_insert_rowid() is the station just added, so this must follow its insert on the
        // same connection, before another one.
        InsertObservations(
            db, QStringLiteral("VALUES (last_insert_rowid(), '2026-12-22 14:00:00', -3.5, 17, 0)"));
    }
    db.Close();
    const QStringList arguments = { "--export-csv", "-", "--database", m_path };
    const ProgramRun exact = Export(arguments);
    const ProgramRun safe = Export(arguments + QStringList { "--spreadsheet-safe" });
    EXPECT_EQ(exact.code, 0) << exact.err.toStdString();
    EXPECT_EQ(safe.code, 0) << safe.err.toStdString();
    // Sorted, as the station list's own order is no matter here.
    const auto rows = [](QStringList lines, QStringList expected) {
        lines.sort();
        expected.sort();
        EXPECT_EQ(lines, expected);
    };
    // mid(1) drops the header line. The text ends with a line break, so the split yields an empty
    // last element, which the expected list holds as well.
    rows(exact.out.split(QStringLiteral("\r\n")).mid(1),
        QStringList({ "\"=HYPERLINK(\"\"x\"\",\"\"y\"\")\",2026-12-22T14:00:00,-3.5,@N,0,,",
            "=1+2,2026-12-22T14:00:00,-3.5,@N,0,,", "-3.5,2026-12-22T14:00:00,-3.5,@N,0,,",
            "+61 8,2026-12-22T14:00:00,-3.5,@N,0,,", "a=b,2026-12-22T14:00:00,-3.5,@N,0,,",
            "@SUM(A1),2026-12-22T14:00:00,-3.5,@N,0,,", "" }));
    // The apostrophe goes in before the CSV quoting, so it stands inside the quotes of the
    // HYPERLINK name. The temperature -3.5 is a number and stays bare, while the station named
    // -3.5 is text and is marked.
    rows(safe.out.split(QStringLiteral("\r\n")).mid(1),
        QStringList({ "\"'=HYPERLINK(\"\"x\"\",\"\"y\"\")\",2026-12-22T14:00:00,-3.5,'@N,0,,",
            "'=1+2,2026-12-22T14:00:00,-3.5,'@N,0,,", "'-3.5,2026-12-22T14:00:00,-3.5,'@N,0,,",
            "'+61 8,2026-12-22T14:00:00,-3.5,'@N,0,,", "a=b,2026-12-22T14:00:00,-3.5,'@N,0,,",
            "'@SUM(A1),2026-12-22T14:00:00,-3.5,'@N,0,,", "" }));
}

TEST_F(ExportCommand, firstAndLastDaysThatMayBeNamed_boundTheExportAndTheRoseWithTheirOwnObservations)
{
    CDaoDatabase db;
    db.Open(m_path);
    // The rows lie on the first second of the earliest day and the last second of the latest day,
    // so an end bound at the midnight that begins the last day would lose the second one.
    InsertObservations(db,
        QStringLiteral("VALUES (1, '1900-01-01 00:00:00', 1, 1, 1), "
                       "(1, '9998-12-31 23:59:59', 2, 1, 2)"));
    db.Close();
    const QStringList days
        = { "--station", "Perth", "--from", "1900-01-01", "--to", "9998-12-31", "--database", m_path };
    const ProgramRun csv = Export(QStringList { "--export-csv", "-" } + days);
    EXPECT_EQ(csv.code, 0) << csv.err.toStdString();
    EXPECT_EQ(csv.out,
        "Station,Time,Temperature (C),Wind Direction,Wind Speed (kts),Wind Gust (kts),Wind Direction "
        "(deg)\r\n"
        "Perth,1900-01-01T00:00:00,1,N,1,,\r\n"
        "Perth,2026-12-22T14:00:00,21.5,SW,12.5,,\r\n"
        "Perth,2026-12-23T09:00:00,,,0,,\r\n"
        "Perth,9998-12-31T23:59:59,2,N,2,,\r\n");
    const QString rose = m_database.FilePath(QStringLiteral("rose.csv"));
    const ProgramRun table = Export(QStringList { "--wind-rose", rose } + days);
    EXPECT_EQ(table.code, 0) << table.err.toStdString();
    // Perth has four observations in the range: these two and two of the fixture, of which the one
    // with speed 0 and no direction counts too.
    EXPECT_TRUE(ReadFileBytes(rose).endsWith("\r\nTotal,4\r\n")) << ReadFileBytes(rose).constData();
}

TEST_F(ExportCommand, eachRefusal_isOneLineOnStderrWithExitOneAndLeavesAnyFileAsItWas)
{
    const QString missing = m_database.FilePath(QStringLiteral("Missing.db"));
    const QString text = m_database.FilePath(QStringLiteral("notes.txt"));
    WriteFileBytes(text, QByteArray("Not a database at all.\n").repeated(200));
    const QString noFolder = m_database.FilePath(QStringLiteral("gone/out.csv"));
    struct Case {
        QStringList arguments;
        QString line;
    };
    const Case cases[] = {
        { { "--station", "Atlantis" }, "No station named 'Atlantis'" },
        { { "--from", "2026-12-32" },
            "zephyrix: option '--from' needs a day as YYYY-MM-DD, not '2026-12-32'" },
        { { "--to", "9999-12-31" },
            "zephyrix: option '--to' needs a day from 1900-01-01 to 9998-12-31, not '9999-12-31'" },
        { { "--from", "2026-12-23", "--to", "2026-12-22" },
            "zephyrix: --from 2026-12-23 is after --to 2026-12-22" },
        { { "--units", "knots" },
            "zephyrix: option '--units' needs kts, m/s, km/h, mph or Beaufort, not 'knots'" },
        { { "--temperature", "K" }, "zephyrix: option '--temperature' needs C or F, not 'K'" },
        { { "--bogus" }, "zephyrix: unknown option '--bogus'" },
        { { "--database", missing }, QStringLiteral("No database at '%1'").arg(missing) },
        { { "--database", text },
            QStringLiteral("'%1' is not a Zephyrix database: file is not a database").arg(text) },
    };
    // Each case runs once with no output file and once with one in place: a refusal may neither
    // create the file nor touch it.
    for (const bool existing : { false, true }) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.arguments.join(u' ').toStdString());
            QFile::remove(Out());
            if (existing)
                WriteFileBytes(Out(), "kept\r\n");
            // The case's arguments come last, so where a case names its own --database, it must
            // win over the one given here.
            QStringList arguments = { "--export-csv", Out(), "--database", m_path };
            arguments << c.arguments;
            const ProgramRun run = Export(arguments);
            EXPECT_EQ(run.code, 1);
            EXPECT_EQ(run.err, c.line + u'\n');
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(QFileInfo::exists(Out()), existing);
            if (existing) {
                EXPECT_EQ(ReadFileBytes(Out()), "kept\r\n");
            }
        }
    }
    const ProgramRun unwritable = Export({ "--export-csv", noFolder, "--database", m_path });
    EXPECT_EQ(unwritable.code, 1);
    EXPECT_EQ(unwritable.err, QStringLiteral("Cannot write '%1': No such file or directory\n").arg(noFolder));
    const ProgramRun noFile = Export({ "--export-csv" });
    EXPECT_EQ(noFile.code, 1);
    EXPECT_EQ(noFile.err, "zephyrix: option '--export-csv' needs a file name\n");
    // Hidden files are listed too, so a temporary file left beside the output would show. out.csv
    // is the kept one of the last pass.
    EXPECT_EQ(QDir(m_database.Dir()).entryList(QDir::Files | QDir::Hidden),
        QStringList({ "notes.txt", "out.csv" }));
}

TEST_F(ExportCommand, autumnRows_comeInTheOrderOfTheirInstants_inLocalTimeOrInUtc_withinTheLocalDays)
{
    // London is an hour ahead of UTC until 01:00 UTC on 25 October 2026 and level with it
    // afterwards. The zone is set first, as both the localtime conversion in the insert and the
    // executable depend on it.
    const ComputerZone london("Europe/London");
    CDaoDatabase db;
    db.Open(m_path);
    db.Execute(QStringLiteral("DELETE FROM Observations"));
    // 23:30 on the 24th, then 00:30, 01:55 summer time and 01:05 winter time on the 25th, the last as the
    // repeated hour comes again, and 00:00 on the 26th.
    db.Execute(QStringLiteral(
        "INSERT INTO Observations (StationID, ObsTime, AirTemp, WindDirID, WindSpeed, ObsTimeUtc) SELECT 1, "
        "datetime(t, 'unixepoch', 'localtime'), 10, 1, s, t FROM (SELECT unixepoch(column1) AS t, column2 AS "
        "s FROM (VALUES "
        "('2026-10-24 22:30:00', 1), ('2026-10-24 23:30:00', 2), ('2026-10-25 00:55:00', 3), "
        "('2026-10-25 01:05:00', 4), ('2026-10-26 00:00:00', 5)))"));
    db.Close();
    // The local 25th runs for 25 hours, from 23:00 UTC on the 24th to midnight UTC on the 26th. So
    // the rows with speeds 2, 3 and 4 are in, and those with 1, at 22:30 UTC, and 5, at the
    // closing midnight, are out.
    const QStringList day
        = { "--station", "Perth", "--from", "2026-10-25", "--to", "2026-10-25", "--database", m_path };

    const ProgramRun local = Export(QStringList({ "--export-csv", "-" }) + day);
    EXPECT_EQ(local.code, 0) << local.err.toStdString();
    // 01:55 before 01:05 is right: they are 00:55 and 01:05 UTC, and an order by the local text
    // would swap them.
    EXPECT_EQ(local.out,
        "Station,Time,Temperature (C),Wind Direction,Wind Speed (kts),Wind Gust (kts),Wind Direction "
        "(deg)\r\n"
        "Perth,2026-10-25T00:30:00,10,N,2,,\r\n"
        "Perth,2026-10-25T01:55:00,10,N,3,,\r\n"
        "Perth,2026-10-25T01:05:00,10,N,4,,\r\n");

    // The option changes the heading and how a time is written but not the choice of rows, so the
    // first one bears the date of the 24th.
    const ProgramRun utc = Export(QStringList({ "--export-csv", "-", "--utc" }) + day);
    EXPECT_EQ(utc.code, 0) << utc.err.toStdString();
    EXPECT_EQ(utc.out,
        "Station,Time (UTC),Temperature (C),Wind Direction,Wind Speed (kts),Wind Gust (kts),Wind Direction "
        "(deg)\r\n"
        "Perth,2026-10-24T23:30:00Z,10,N,2,,\r\n"
        "Perth,2026-10-25T00:55:00Z,10,N,3,,\r\n"
        "Perth,2026-10-25T01:05:00Z,10,N,4,,\r\n");
}

TEST_F(ExportCommand, aFileOfEarlierVersions_isExportedAndCountedAsANewOne_andLeftAsItWas)
{
    const ComputerZone london("Europe/London");
    const QString earlier = m_database.FilePath(QStringLiteral("Earlier.db"));
    ASSERT_TRUE(CreateTextLayoutDatabase(earlier));
    {
        CDaoDatabase db;
        db.Open(earlier);
        db.Execute(QStringLiteral("INSERT INTO Station (Station) VALUES ('Perth'), ('Albany')"));
        db.Execute(QStringLiteral(
            "INSERT INTO Observations VALUES (1, '2026-12-22 14:00:00', 21.5, 8, 12.5), "
            "(2, '2026-12-22 14:00:00', 18, 3, 20), (1, '2026-12-23 09:00:00', NULL, NULL, 0), "
            "(1, '2026-07-01 12:00:00', 15, 1, 5)"));
    }
    {
        CDaoDatabase db;
        db.Open(m_path);
        // With the July row added, both databases hold the same four observations, one of them in
        // summer time.
        InsertObservations(db, QStringLiteral("VALUES (1, '2026-07-01 12:00:00', 15, 1, 5)"));
    }
    const QByteArray bytes = ReadFileBytes(earlier);
    const QStringList runs[] = {
        { "--export-csv", "-" },
        { "--export-csv", "-", "--station", "Perth", "--from", "2026-07-01", "--to", "2026-12-22" },
        { "--export-csv", "-", "--utc" },
        { "--wind-rose", Out(), "--station", "Perth", "--from", "2026-07-01", "--to", "2026-12-22" },
        { "--wind-rose", Out(), "--station", "Perth", "--speed", "gust" },
    };
    for (const QStringList& arguments : runs) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        const ProgramRun before = Export(arguments + QStringList({ "--database", m_path }));
        // Read before the next run, which writes its rose to the same path.
        const QByteArray beforeFile = ReadFileBytes(Out());
        const ProgramRun run = Export(arguments + QStringList({ "--database", earlier }));
        EXPECT_EQ(run.code, 0) << run.err.toStdString();
        EXPECT_EQ(run.out, before.out);
        EXPECT_EQ(ReadFileBytes(Out()), beforeFile);
        EXPECT_EQ(ReadFileBytes(earlier), bytes);
    }
    CDaoDatabase db;
    db.OpenReadOnly(earlier);
    EXPECT_EQ(ReadObservationLayout(db), ObservationLayout::Text);
    // 12:00 on a July day in London is 11:00 UTC, worked out from the text alone, as this layout
    // has no column for the instant.
    EXPECT_TRUE(Export({ "--export-csv", "-", "--utc", "--database", earlier })
                    .out.contains(u"Perth,2026-07-01T11:00:00Z,15,N,5,,\r\n"));
}
} // namespace
