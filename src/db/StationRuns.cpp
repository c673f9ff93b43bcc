/*
 * Reads one station's observations as time-ordered lists, through two statements that the
 * constructor prepares and each call binds anew. Both select time, speed and direction in the same
 * column order, so Read can turn a row of either into an observation. A missing speed or direction
 * stays unset there, while a row whose time cannot be read is left out of both lists.
 */
#include "StationRuns.h"

#include <algorithm>

#include "db/DaoDatabase.h"

// The time column's name is put into the SQL as text, since a parameter can stand for a value but
// not for a column.
CStationRuns::CStationRuns(CDaoDatabase& db, const CTimeKey& key)
    : m_key(key)
    , m_newestFirst(db.Prepare(QStringLiteral("SELECT %1, WindSpeed, WindDirID FROM Observations WHERE "
                                              "StationID = ?1 ORDER BY %1 DESC")
                                   .arg(key.Column())))
    , m_after(db.Prepare(QStringLiteral("SELECT %1, WindSpeed, WindDirID FROM Observations WHERE "
                                        "StationID = ?1 AND %1 > ?2 ORDER BY %1")
                             .arg(key.Column())))
{ }

std::optional<HealthObservation> CStationRuns::Read(const CDaoStatement& rows) const
{
    if (!m_key.Holds(rows, 0))
        return std::nullopt;
    HealthObservation observation;
    observation.time = m_key.Read(rows, 0);
    if (!rows.ColumnIsNull(1))
        observation.knots = rows.ColumnDouble(1);
    if (!rows.ColumnIsNull(2))
        observation.directionId = int(rows.ColumnInt(2));
    return observation;
}

std::vector<HealthObservation> CStationRuns::LatestRun(std::int64_t station)
{
    m_newestFirst.Reset();
    m_newestFirst.BindInt(1, station);
    std::vector<HealthObservation> run;
    while (m_newestFirst.Step()) {
        const std::optional<HealthObservation> observation = Read(m_newestFirst);
        if (!observation)
            continue;
        // Rows arrive newest first, so run.front() is the station's last reading until the reverse
        // below. With one direction throughout and no speed under FrozenKnots, speeds of 12, 12
        // and 9 keep both 12s and stop at the 9.
        const bool unchanged = !run.empty() && observation->knots == run.front().knots
            && observation->directionId == run.front().directionId;
        if (!run.empty() && !unchanged)
            break;
        run.push_back(*observation);
        // A reading without speed or direction, or below the frozen floor, ends no stuck run.
        if (!observation->knots || !observation->directionId || *observation->knots < FrozenKnots)
            break;
    }
    // A break leaves the query partway through its rows; the reset ends it there.
    m_newestFirst.Reset();
    std::reverse(run.begin(), run.end());
    return run;
}

std::vector<HealthObservation> CStationRuns::After(std::int64_t station, Instant after)
{
    m_after.Reset();
    m_after.BindInt(1, station);
    m_key.Bind(m_after, 2, after);
    std::vector<HealthObservation> rows;
    while (m_after.Step()) {
        if (const std::optional<HealthObservation> observation = Read(m_after))
            rows.push_back(*observation);
    }
    m_after.Reset();
    return rows;
}
