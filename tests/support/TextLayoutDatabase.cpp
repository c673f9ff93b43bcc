/*
 * Makes a database of the older text layout by making a current one and then replacing its two
 * observation tables and the two views over them in a single transaction. The other tables, such
 * as Station and WindDirection, stay as CreateDatabase made them. A refusal by CreateDatabase and
 * a CDaoException from a later step both reach the caller as false.
 */
#include "TextLayoutDatabase.h"

#include "db/DaoDatabase.h"
#include "db/DaoException.h"
#include "db/Schema.h"

bool CreateTextLayoutDatabase(const QString& path)
{
    if (!CreateDatabase(path))
        return false;
    try {
        CDaoDatabase db;
        db.Open(path);
        CDaoTransaction transaction(db);
        // The views go before the tables they select from and come back after them. SQLite drops a
        // table's indexes with the table, so the index names are free again here. In
        // q_Observations a WindSpeed of 18.5325 gives 10 in knots.
        for (const char* statement : {
                 "DROP VIEW q_LatestReadings",
                 "DROP VIEW q_Observations",
                 "DROP TABLE Observations",
                 "DROP TABLE LatestReadings",
                 "CREATE TABLE LatestReadings (StationID SMALLINT, ObsTime DATETIME, AirTemp REAL, WindDirID "
                 "SMALLINT, WindSpeed REAL)",
                 "CREATE TABLE Observations (StationID SMALLINT, ObsTime DATETIME, AirTemp REAL, WindDirID "
                 "SMALLINT, WindSpeed REAL)",
                 "CREATE UNIQUE INDEX Observations_Station_Time ON Observations (StationID, ObsTime)",
                 "CREATE INDEX LatestReadings_Station ON LatestReadings (StationID)",
                 "CREATE VIEW q_LatestReadings AS SELECT o1.* FROM station AS s1 CROSS JOIN observations AS "
                 "o1 "
                 "WHERE o1.stationid = s1.stationid and o1.obstime = (  select max(o2.obstime) from "
                 "observations o2 where o2.stationid = s1.stationid )",
                 "CREATE VIEW q_Observations AS SELECT Observations.ObsTime, Observations.AirTemp, "
                 "Observations.WindSpeed, Observations.WindSpeed / 1.85325 AS knots, Station.Station, "
                 "WindDirection.Direction, WindDirection.Angle FROM Observations, Station, WindDirection "
                 "WHERE "
                 "Observations.StationID=Station.StationID And "
                 "Observations.WindDirID=WindDirection.DirectionID",
             })
            db.Execute(QString::fromLatin1(statement));
        transaction.Commit();
        db.Close();
        return true;
    } catch (const CDaoException&) {
        return false;
    }
}
