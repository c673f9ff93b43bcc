#include "StationRuns.h"

#include <algorithm>

#include "db/DaoDatabase.h"

namespace {
HealthObservation Read(const CDaoStatement& rows)
{
    HealthObservation observation;
    observation.time = rows.ColumnDateTime(0);
    if (!rows.ColumnIsNull(1))
        observation.knots = rows.ColumnDouble(1);
    if (!rows.ColumnIsNull(2))
        observation.directionId = int(rows.ColumnInt(2));
    return observation;
}
} // namespace

CStationRuns::CStationRuns(CDaoDatabase& db)
    : m_newestFirst(db.Prepare(QStringLiteral("SELECT ObsTime, WindSpeed, WindDirID FROM Observations WHERE "
                                              "StationID = ?1 ORDER BY ObsTime DESC")))
    , m_after(db.Prepare(QStringLiteral("SELECT ObsTime, WindSpeed, WindDirID FROM Observations WHERE "
                                        "StationID = ?1 AND ObsTime > ?2 ORDER BY ObsTime")))
{ }

std::vector<HealthObservation> CStationRuns::LatestRun(std::int64_t station)
{
    m_newestFirst.Reset();
    m_newestFirst.BindInt(1, station);
    std::vector<HealthObservation> run;
    while (m_newestFirst.Step()) {
        const HealthObservation observation = Read(m_newestFirst);
        const bool unchanged = !run.empty() && observation.knots == run.front().knots
            && observation.directionId == run.front().directionId;
        if (!run.empty() && !unchanged)
            break;
        run.push_back(observation);
        // A reading without speed or direction, or below the frozen floor, ends no stuck run.
        if (!observation.knots || !observation.directionId || *observation.knots < FrozenKnots)
            break;
    }
    m_newestFirst.Reset();
    std::reverse(run.begin(), run.end());
    return run;
}

std::vector<HealthObservation> CStationRuns::After(std::int64_t station, const DateTime& after)
{
    m_after.Reset();
    m_after.BindInt(1, station);
    m_after.BindDateTime(2, after);
    std::vector<HealthObservation> rows;
    while (m_after.Step())
        rows.push_back(Read(m_after));
    m_after.Reset();
    return rows;
}
