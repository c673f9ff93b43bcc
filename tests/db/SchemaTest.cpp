/*
 * Checks what a new database contains and what is left behind when creation fails. The schema is
 * read back from sqlite_schema and compared as text, so a new or renamed table, index or view, or
 * a reworded view, has to be changed here too. The saved queries are also run on two readings, and
 * the failure tests compare the traced message and the file at the path.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "DbRows.h"
#include "TempDatabase.h"
#include "TraceCapture.h"
#include "db/Schema.h"

TEST(Schema, newDatabase_holdsTheTablesTheDirectionsAndTheSavedQueries)
{
    TempDatabase temp;
    CDaoDatabase db;
    db.Open(temp.Create());

    // Ordered by rowid, so the order of creation counts as well. Names that begin with sqlite_ are
    // SQLite's own objects.
    EXPECT_EQ(Rows(db,
                  QStringLiteral(
                      "SELECT type, name FROM sqlite_schema WHERE name NOT LIKE 'sqlite_%' ORDER BY rowid")),
        QStringList({ "table|LatestReadings", "table|Observations", "table|Station", "table|WindDirection",
            "index|Observations_Station_Time", "index|LatestReadings_Station", "index|Station_Name",
            "view|q_LatestReadings",
            "view|q_Observations" }));
    // Angles run counterclockwise from east, so N is 90 and W is 180; they are not compass
    // bearings. Observations refer to the ids, which makes the numbering part of the stored data.
    EXPECT_EQ(
        Rows(db, QStringLiteral("SELECT DirectionID, Direction, Angle FROM WindDirection ORDER BY rowid")),
        QStringList({ "1|N|90.0", "2|S|270.0", "3|E|0.0", "4|W|180.0", "5|NE|45.0", "6|NW|135.0",
            "7|SE|315.0", "8|SW|225.0", "9|NNE|67.5", "10|NNW|112.5", "11|SSE|292.5", "12|WSW|202.5",
            "13|ENE|22.5", "14|WNW|157.5", "15|ESE|337.5", "16|SSW|247.5" }));
    for (const char* table : { "Station", "Observations", "LatestReadings" })
        EXPECT_EQ(Scalar(db, QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table))), u"0")
            << table;

    // SQLite does not reorder a CROSS JOIN, so the view goes through the stations first and looks
    // up the latest time of each.
    EXPECT_EQ(Scalar(db, QStringLiteral("SELECT sql FROM sqlite_schema WHERE name = 'q_LatestReadings'")),
        u"CREATE VIEW q_LatestReadings AS SELECT o1.* FROM station AS s1 CROSS JOIN observations AS o1 WHERE "
        u"o1.stationid = s1.stationid and o1.obstime = (  select max(o2.obstime) from observations o2 where "
        u"o2.stationid = s1.stationid )");
    EXPECT_EQ(Scalar(db, QStringLiteral("SELECT sql FROM sqlite_schema WHERE name = 'q_Observations'")),
        u"CREATE VIEW q_Observations AS SELECT Observations.ObsTime, Observations.AirTemp, "
        u"Observations.WindSpeed, Observations.WindSpeed / 1.85325 AS knots, Station.Station, "
        u"WindDirection.Direction, WindDirection.Angle FROM Observations, Station, WindDirection WHERE "
        u"Observations.StationID=Station.StationID And Observations.WindDirID=WindDirection.DirectionID");

    // Both saved queries run on the new schema.
    db.Execute(QStringLiteral("INSERT INTO Station (Station) VALUES ('Sandy Point')"));
    // The speeds are picked for round results: 18.5325 / 1.85325 = 10 knots and 3.7065 / 1.85325 =
    // 2. Directions 9 and 1 are NNE and N.
    db.Execute(QStringLiteral("INSERT INTO Observations VALUES (1, '2026-12-22 11:00:00', 14, 9, 18.5325)"));
    db.Execute(QStringLiteral("INSERT INTO Observations VALUES (1, '2026-12-22 12:00:00', 15, 1, 3.7065)"));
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
    // Comparing the bytes shows that the file was not emptied or opened as a database on the way
    // to the refusal.
    EXPECT_EQ(ReadFileBytes(path), QByteArray("keep me"));
    EXPECT_EQ(trace.All(), u"DAO Exception while creating database: 'Database already exists.'\n");
}

TEST(Schema, creationThatFailsPartWay_leavesItsFile)
{
    TempDatabase temp;
    const QString path = temp.FilePath(QStringLiteral("Data.db"));
    // The write-ahead log cannot be made where a folder stands, so the first table is never written.
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("-wal")));
    TraceCapture trace;
    EXPECT_FALSE(CreateDatabase(path));
    // The file that was begun stays at the path, so a later CreateDatabase there meets an existing
    // file.
    EXPECT_TRUE(QFileInfo(path).isFile());
    EXPECT_TRUE(trace.All().startsWith(u"DAO Exception while creating database: '"))
        << trace.All().toStdString();
}
