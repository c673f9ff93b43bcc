#pragma once

#include "db/DaoDatabase.h"

// count stations named "Station 1" to "Station <count>", numbered 1 to count in a new database.
inline void AddStations(CDaoDatabase& db, int count)
{
    db.Execute(QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < ?) "
                              "INSERT INTO Station (Station) SELECT 'Station ' || x FROM n"),
        { qint64(count) });
}
