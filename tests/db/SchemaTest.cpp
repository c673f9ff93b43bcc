/*
 * Exercises the making of a new observations database and the recognition of existing ones. New
 * files come from a helper or straight from CreateDatabase, and their tables, views and seed rows
 * are then read back through plain SQL and compared as text, each row joined with a bar. Failed
 * creations are provoked by a file already at the path and by a child process with a limit on file
 * size. The layout test moves one file step by step through the older forms and asks for its
 * layout after each change.
 */
#include <gtest/gtest.h>

#include <csignal>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>

#include "DbRows.h"
#include "TempDatabase.h"
#include "TextLayoutDatabase.h"
#include "TestPrompt.h"
#include "TraceCapture.h"
#include "db/Schema.h"
#include "db/WindDatabase.h"
#include "settings/AppSettings.h"

TEST(Schema, newDatabase_holdsTheTablesTheDirectionsAndTheSavedQueries)
{
    TempDatabase temp;
    CDaoDatabase db;
    db.Open(temp.Create());

    // Ordering by rowid lists the objects in the order they were created, so this fixes the
    // sequence of the creation as well as its result. SQLite's own objects are filtered out.
    EXPECT_EQ(Rows(db,
                  QStringLiteral(
                      "SELECT type, name FROM sqlite_schema WHERE name NOT LIKE 'sqlite_%' ORDER BY rowid")),
        QStringList({ "table|LatestReadings", "table|Observations", "table|Station", "table|WindDirection",
            "index|LatestReadings_Station", "index|Station_Name", "view|q_LatestReadings",
            "view|q_Observations" }));
    // Angles run counter-clockwise from east, not clockwise from north as on a compass: E is 0, N
    // 90, W 180 and S 270, so NNE is 67.5. DirectionID follows no such order, and the rows that
    // tests insert refer to it by number.
    EXPECT_EQ(
        Rows(db, QStringLiteral("SELECT DirectionID, Direction, Angle FROM WindDirection ORDER BY rowid")),
        QStringList({ "1|N|90.0", "2|S|270.0", "3|E|0.0", "4|W|180.0", "5|NE|45.0", "6|NW|135.0",
            "7|SE|315.0", "8|SW|225.0", "9|NNE|67.5", "10|NNW|112.5", "11|SSE|292.5", "12|WSW|202.5",
            "13|ENE|22.5", "14|WNW|157.5", "15|ESE|337.5", "16|SSW|247.5" }));
    for (const char* table : { "Station", "Observations", "LatestReadings" })
        EXPECT_EQ(Scalar(db, QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table))), u"0")
            << table;

    // SQLite keeps the text of a view as it was given, so even a changed space inside the
    // statement fails this comparison.
    EXPECT_EQ(Scalar(db, QStringLiteral("SELECT sql FROM sqlite_schema WHERE name = 'q_LatestReadings'")),
        u"CREATE VIEW q_LatestReadings AS SELECT o1.* FROM station AS s1 CROSS JOIN observations AS o1 WHERE "
        u"o1.stationid = s1.stationid and o1.obstimeutc = (  select max(o2.obstimeutc) from observations o2 "
        u"where o2.stationid = s1.stationid )");
    EXPECT_EQ(Scalar(db, QStringLiteral("SELECT sql FROM sqlite_schema WHERE name = 'q_Observations'")),
        u"CREATE VIEW q_Observations AS SELECT Observations.ObsTime, Observations.AirTemp, "
        u"Observations.WindSpeed, Observations.WindSpeed / 1.85325 AS knots, Station.Station, "
        u"WindDirection.Direction, WindDirection.Angle FROM Observations, Station, WindDirection WHERE "
        u"Observations.StationID=Station.StationID And Observations.WindDirID=WindDirection.DirectionID");

    // Both saved queries run on the new schema.
    db.Execute(QStringLiteral("INSERT INTO Station (Station) VALUES ('Sandy Point')"));
    // Direction 9 is NNE, and 18.5325 / 1.85325 gives the 10.0 knots expected below; 3.7065 gives
    // 2.0.
    InsertObservations(db, QStringLiteral("VALUES (1, '2026-12-22 11:00:00', 14, 9, 18.5325)"));
    InsertObservations(db, QStringLiteral("VALUES (1, '2026-12-22 12:00:00', 15, 1, 3.7065)"));
    // The view matches on obstimeutc, and NULL equals nothing in SQL, so a row without its instant
    // would be missing here.
    EXPECT_EQ(Rows(db, QStringLiteral("SELECT ObsTime, WindDirID FROM q_LatestReadings")),
        QStringList({ "2026-12-22 12:00:00|1" }));
    EXPECT_EQ(Rows(db,
                  QStringLiteral(
                      "SELECT Station, Direction, round(knots, 3) FROM q_Observations ORDER BY ObsTime")),
        QStringList({ "Sandy Point|NNE|10.0", "Sandy Point|N|2.0" }));
}

TEST(Schema, somethingAtThePath_isNeverReplaced)
{
    TempDatabase temp;
    const QString path = temp.FilePath(QStringLiteral("Data.db"));
    WriteFileBytes(path, "keep me");
    TraceCapture trace;
    EXPECT_FALSE(CreateDatabase(path));
    EXPECT_EQ(ReadFileBytes(path), QByteArray("keep me"));
    EXPECT_EQ(trace.All(), u"DAO Exception while creating database: 'Database already exists.'\n");
}

TEST(Schema, creationThatFailsPartWay_leavesNoFile_andTheNextOpenAsksAgain)
{
    // A child process that may write files of at most limit bytes: SQLite meets a full disk at some step
    // of the creation, the later the larger the limit.
    for (const rlim_t limit : { rlim_t(0), rlim_t(4096), rlim_t(12288), rlim_t(24576) }) {
        SCOPED_TRACE(limit);
        TempDatabase temp;
        const QString path = temp.FilePath(QStringLiteral("Data.db"));
        // The size limit is set in a child because it holds for a whole process and would
        // otherwise stop the writes of the later tests too.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // By default the signal for exceeding the limit ends the process. Ignored, it lets the
            // write fail with an error that the creation can handle.
            std::signal(SIGXFSZ, SIG_IGN);
            // The child leaves through _exit, so it runs no destructors or exit handlers that
            // belong to the parent's copy of the test.
            const rlimit fsize { limit, limit };
            ::setrlimit(RLIMIT_FSIZE, &fsize);
            ::_exit(CreateDatabase(path) ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A child killed by a signal has no exit status, so this comes before the status is read.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        // Hidden entries are listed too, so a leftover journal or temporary file would show as
        // well as the database.
        EXPECT_EQ(
            QDir(temp.FilePath(QString())).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList());

        AppSettings settings;
        settings.Database = path;
        CWindDatabase data(settings);
        TestPrompt prompt;
        EXPECT_EQ(data.OpenDatabase(), nullptr);
        // The question appears only if the path is really free: a partial file would be opened or
        // refused instead.
        ASSERT_EQ(prompt.Messages().size(), 1u);
        EXPECT_TRUE(prompt.Messages()[0].text.startsWith(u"Unable to find observations database"));
    }
}

TEST(Schema, layoutOfEachKindOfFile_isReadFromItsTablesAndIndexes)
{
    TempDatabase temp;
    const QString text = temp.FilePath(QStringLiteral("text.db"));
    ASSERT_TRUE(CreateTextLayoutDatabase(text));
    CDaoDatabase db;
    db.Open(text);
    EXPECT_EQ(ReadObservationLayout(db), ObservationLayout::Text);
    // The column alone means the instants are still being filled in; the unique index on them,
    // added below, marks the next stage.
    db.Execute(QStringLiteral("ALTER TABLE Observations ADD COLUMN ObsTimeUtc INTEGER"));
    EXPECT_EQ(ReadObservationLayout(db), ObservationLayout::Filling);
    db.Execute(QStringLiteral("CREATE UNIQUE INDEX %1 ON Observations (StationID, ObsTimeUtc)")
                   .arg(QLatin1String(kInstantIndexName)));
    EXPECT_EQ(ReadObservationLayout(db), ObservationLayout::Indexed);
    db.Close();
    db.Open(temp.Create());
    EXPECT_EQ(ReadObservationLayout(db), ObservationLayout::Clustered);
}

TEST(Schema, newDatabase_keepsGustsAndDegreesAfterTheInstant)
{
    TempDatabase temp;
    CDaoDatabase db;
    db.Open(temp.Create());
    for (const char* table : { "Observations", "LatestReadings" }) {
        // The order of the columns counts as well as their names, since a view that selects o1.*
        // hands them on in this order.
        EXPECT_EQ(Rows(db, QStringLiteral("SELECT name, type FROM pragma_table_info(?1) ORDER BY cid"),
                      { QString::fromLatin1(table) }),
            QStringList({ "StationID|SMALLINT", "ObsTime|DATETIME", "AirTemp|REAL", "WindDirID|SMALLINT",
                "WindSpeed|REAL", "ObsTimeUtc|INTEGER", "WindGust|REAL", "WindDirDeg|REAL" }))
            << table;
    }
}
