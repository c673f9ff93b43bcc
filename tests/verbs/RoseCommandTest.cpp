/*
 * Runs the built program with --wind-rose on a database made anew for each test, and checks what
 * it returns, prints and writes. SetUp fills the database with rows that sit on the edges of days
 * and wind speeds; a test may add or change rows, then starts the program as a process of its own
 * through Rose and reads the result back from a path made by Out. The program sees the rows only
 * through the database file, so they must be there before it starts. The expected tables follow
 * from those rows, so changing one row means counting again.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>

#include "DbRows.h"
#include "Program.h"
#include "TempDatabase.h"
#include "TempSettings.h"
#include "db/DaoDatabase.h"

namespace {
// The build defines the macro, which must expand to a string literal because QStringLiteral works
// at compile time.
const QString kZephyrix = QStringLiteral(ZEPHYRIX_EXECUTABLE);

// The executable run as a script runs it, without a display.
class WindRoseCommand : public ::testing::Test {
protected:
    // GoogleTest runs this on a new fixture before each test, so the rows one test updates do not
    // reach the next. Observations name stations by the numbers these inserts give: Perth 1,
    // Albany 2 and 3. A station that a test adds becomes 4, so another station inserted here would
    // shift it.
    void SetUp() override
    {
        m_path = m_database.Create();
        CDaoDatabase db;
        db.Open(m_path);
        // Albany is held twice, as files from elsewhere may; the direction 17 is none of the 16.
        db.Execute(QStringLiteral("INSERT INTO Station (Station) VALUES ('Perth'), ('Albany'), ('Albany')"));
        db.Execute(QStringLiteral("INSERT INTO WindDirection VALUES (17, 'VAR', NULL)"));
        // Directions: 1 N, 3 E, 8 SW, 9 NNE, 10 NNW.
        InsertObservations(db,
            QStringLiteral("VALUES "
                           "(1, '2026-12-21 23:59:59', 20, 1, 40), "
                           "(1, '2026-12-22 00:00:00', 20, 1, 0.5), "
                           "(1, '2026-12-22 01:00:00', 20, 1, 6.5), "
                           "(1, '2026-12-22 02:00:00', 20, 9, 10.5), "
                           "(1, '2026-12-22 03:00:00', 20, 3, 16.5), "
                           "(1, '2026-12-22 04:00:00', 20, 8, 21.5), "
                           "(1, '2026-12-22 05:00:00', 20, 10, 27.5), "
                           "(1, '2026-12-22 06:00:00', 20, 10, 27.49), "
                           "(1, '2026-12-22 07:00:00', 20, 1, 0.49), "
                           "(1, '2026-12-22 08:00:00', 20, NULL, 0), "
                           "(1, '2026-12-22 09:00:00', 20, NULL, 12), "
                           "(1, '2026-12-22 10:00:00', 20, 17, 12), "
                           "(1, '2026-12-22 11:00:00', 20, 3, NULL), "
                           "(1, '2026-12-23 23:59:59', 20, 3, 3), "
                           "(1, '2026-12-24 00:00:00', 20, 3, 3), "
                           "(2, '2026-12-22 12:00:00', 20, 3, 8), "
                           "(3, '2026-12-22 12:00:00', 20, 3, 8)"));
    }

    static ProgramRun Rose(const QStringList& arguments) { return RunScripted(kZephyrix, arguments); }

    QString Out(const char* name) const { return m_database.FilePath(QString::fromLatin1(name)); }

    TempSettings m_settings;
    TempDatabase m_database;
    QString m_path;
};

TEST_F(WindRoseCommand, csv_writesTheCountsOfTheDaysAsTheTable)
{
    // Both days count in full: 23:59:59 on the 23rd is in, while 23:59:59 on the 21st and midnight
    // of the 24th are out, which leaves 13 of Perth's 15 rows. The capital .CSV shows that the
    // ending is matched in either case.
    const ProgramRun run = Rose({ "--wind-rose", Out("rose.CSV"), "--station", "Perth", "--from",
        "2026-12-22", "--to", "2026-12-23", "--database", m_path });
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    // A class includes its lower edge: 6.5 goes to F3, 10.5 to F4, 16.5 to F5, 21.5 to F6 and 27.5
    // to F7+, while 27.49 stays in F6. Calm takes 0.49 in spite of its north direction, and 0
    // without one. Variable takes the two speeds of 12, with direction NULL and with 17. Missing
    // is the row without a speed. The sectors hold 8, and 8 + 2 + 2 + 1 = 13.
    EXPECT_EQ(ReadFileBytes(Out("rose.CSV")),
        "Sector,F1-2,F3,F4,F5,F6,F7+\r\n"
        "N,1,1,0,0,0,0\r\n"
        "NNE,0,0,1,0,0,0\r\n"
        "NE,0,0,0,0,0,0\r\n"
        "ENE,0,0,0,0,0,0\r\n"
        "E,1,0,0,1,0,0\r\n"
        "ESE,0,0,0,0,0,0\r\n"
        "SE,0,0,0,0,0,0\r\n"
        "SSE,0,0,0,0,0,0\r\n"
        "S,0,0,0,0,0,0\r\n"
        "SSW,0,0,0,0,0,0\r\n"
        "SW,0,0,0,0,1,0\r\n"
        "WSW,0,0,0,0,0,0\r\n"
        "W,0,0,0,0,0,0\r\n"
        "WNW,0,0,0,0,0,0\r\n"
        "NW,0,0,0,0,0,0\r\n"
        "NNW,0,0,0,0,1,1\r\n"
        "Calm,2\r\n"
        "Variable,2\r\n"
        "Missing,1\r\n"
        "Total,13\r\n");
}

TEST_F(WindRoseCommand, speedGust_countsEachGust_andAnObservationWithoutOneAsMissing)
{
    CDaoDatabase db;
    db.Open(m_path);
    // Gusts of 30 and 45 both lie above 27.5, so the north row of 01:00 and the east row of 11:00
    // each count in F7+.
    db.Execute(QStringLiteral("UPDATE Observations SET WindGust = 30 WHERE ObsTime = '2026-12-22 01:00:00'"));
    db.Execute(QStringLiteral("UPDATE Observations SET WindGust = 45 WHERE ObsTime = '2026-12-22 11:00:00'"));
    // Closed before the run, since another process is about to read the same file.
    db.Close();
    const ProgramRun run = Rose({ "--wind-rose", Out("gusts.csv"), "--station", "Perth", "--from",
        "2026-12-22", "--to", "2026-12-23", "--speed", "gust", "--database", m_path });
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_EQ(run.err, "");
    const QByteArray table = ReadFileBytes(Out("gusts.csv"));
    // The 11:00 row has a gust and no mean speed.
    EXPECT_TRUE(table.contains("\r\nN,0,0,0,0,0,1\r\n")) << table.constData();
    EXPECT_TRUE(table.contains("\r\nE,0,0,0,0,0,1\r\n")) << table.constData();
    // Rows without a gust are Missing whatever their direction or mean speed, so Calm and Variable
    // drop to 0 and Missing is 13 - 2 = 11.
    EXPECT_TRUE(table.endsWith("Calm,0\r\nVariable,0\r\nMissing,11\r\nTotal,13\r\n")) << table.constData();
}

TEST_F(WindRoseCommand, withoutDays_countsEveryObservationOfTheSettingsDatabaseAndANameHeldTwiceAsOne)
{
    // Neither --database nor any day is given, so the file comes from the settings and no row is
    // left out by date. The options are joined to their values with '=' here, the other spelling
    // the program must take.
    const ProgramRun run = Rose({ "--wind-rose=" + Out("albany.csv"), "--station=Albany" });
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    const QByteArray table = ReadFileBytes(Out("albany.csv"));
    // Stations 2 and 3 each have one east wind of 8, at the same time. Both count in F3, from 6.5
    // up to 10.5; neither is dropped as a duplicate of the other.
    EXPECT_TRUE(table.contains("\r\nE,0,2,0,0,0,0\r\n")) << table.constData();
    EXPECT_TRUE(table.endsWith("Calm,0\r\nVariable,0\r\nMissing,0\r\nTotal,2\r\n")) << table.constData();
}

TEST_F(WindRoseCommand, directionNumberedZero_isToldFromNoDirectionAndASpeedOfZeroFromNoSpeed)
{
    CDaoDatabase db;
    db.Open(m_path);
    db.Execute(QStringLiteral("INSERT INTO Station (Station) VALUES ('Esperance')"));
    // With a direction numbered 0 in the table, code that read NULL as 0 would count the
    // observation without a direction as W.
    db.Execute(QStringLiteral("INSERT INTO WindDirection VALUES (0, 'W', 180)"));
    InsertObservations(db,
        QStringLiteral("VALUES (4, '2026-12-22 01:00:00', 20, 0, 12), "
                       "(4, '2026-12-22 02:00:00', 20, NULL, 12), (4, '2026-12-22 03:00:00', 20, 0, 0), "
                       "(4, '2026-12-22 04:00:00', 20, 0, NULL)"));
    db.Close();
    const ProgramRun run
        = Rose({ "--wind-rose", Out("esperance.csv"), "--station", "Esperance", "--database", m_path });
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    const QByteArray table = ReadFileBytes(Out("esperance.csv"));
    EXPECT_TRUE(table.contains("\r\nW,0,0,1,0,0,0\r\n")) << table.constData();
    // The four rows part ways: 12 from direction 0 is in W at F4, 12 from NULL is Variable, 0 is
    // Calm and a NULL speed is Missing.
    EXPECT_TRUE(table.endsWith("Calm,1\r\nVariable,1\r\nMissing,1\r\nTotal,4\r\n")) << table.constData();
}

TEST_F(WindRoseCommand, pngAndSvg_areSquarePicturesDrawnWithoutADisplay)
{
    ASSERT_EQ(Rose({ "--wind-rose", Out("rose.png"), "--station", "Perth", "--database", m_path }).code, 0);
    // A file that is absent or cannot be decoded gives a null image of size 0 x 0, so the size
    // check covers that too.
    const QImage png(Out("rose.png"));
    EXPECT_EQ(png.size(), QSize(800, 800));
    // For a person to look at; nothing compares it.
    EXPECT_TRUE(png.save(QStringLiteral("rose-command.png")));

    ASSERT_EQ(Rose({ "--wind-rose", Out("rose.Svg"), "--station", "Perth", "--database", m_path }).code, 0);
    const QByteArray svg = ReadFileBytes(Out("rose.Svg"));
    EXPECT_TRUE(svg.contains("<svg")) << svg.left(400).constData();
    // The closing quote is left out of the search so that a unit may follow the number.
    EXPECT_TRUE(svg.contains("width=\"800")) << svg.left(400).constData();
    EXPECT_TRUE(svg.contains("Perth, all observations"));
}

TEST_F(WindRoseCommand, refusal_isOneLineAndLeavesNoFileAndAnExistingOneAsItWas)
{
    // Written before the runs, so that a refusal which had already opened its output would show as
    // lost content.
    WriteFileBytes(Out("old.csv"), "old");
    // An empty err leaves the wording unchecked, as for the directory that does not exist; the
    // exit code and the single line are still required. The file is the output that the run was
    // asked for.
    struct Case {
        QStringList args;
        QString err;
        const char* file;
    };
    const Case cases[] = {
        { { "--wind-rose", Out("old.csv"), "--station", "Hobart", "--database", m_path },
            "No station named 'Hobart'\n", "old.csv" },
        { { "--wind-rose", Out("new.png"), "--station", "Perth", "--database", Out("none.db") },
            QStringLiteral("No database at '%1'\n").arg(Out("none.db")), "new.png" },
        { { "--wind-rose", Out("missing/new.svg"), "--station", "Perth", "--database", m_path }, "",
            "missing/new.svg" },
        { { "--wind-rose", Out("new.txt"), "--station", "Perth", "--database", m_path },
            QStringLiteral(
                "zephyrix: option '--wind-rose' needs a file ending in .csv, .png or .svg, not '%1'\n")
                .arg(Out("new.txt")),
            "new.txt" },
        { { "--wind-rose", Out("new.csv"), "--station", "Perth", "--speed", "max", "--database", m_path },
            "zephyrix: option '--speed' needs mean or gust, not 'max'\n", "new.csv" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const ProgramRun run = Rose(c.args);
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.count(u'\n'), 1) << run.err.toStdString();
        if (!c.err.isEmpty()) {
            EXPECT_EQ(run.err, c.err);
        }
        // The string_view makes this a comparison of text; two const char pointers would be
        // compared by address.
        EXPECT_EQ(QFile::exists(Out(c.file)), c.file == std::string_view("old.csv"));
    }
    EXPECT_EQ(ReadFileBytes(Out("old.csv")), "old");
    EXPECT_EQ(QDir(m_database.Dir()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}
} // namespace
