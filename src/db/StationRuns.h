#pragma once

#include <cstdint>
#include <vector>

#include "analysis/StationHealth.h"
#include "db/DaoStatement.h"

class CDaoDatabase;

// The observations that the stations' health reads, compiled once for a look at many stations.
class CStationRuns {
public:
    explicit CStationRuns(CDaoDatabase& db);

    // The unchanged run that the station's observations end with, oldest first: as far back as its speed
    // and direction stay the same, or only the last one when it lacks either or blows below FrozenKnots.
    std::vector<HealthObservation> LatestRun(std::int64_t station);
    // The station's observations later than after, oldest first.
    std::vector<HealthObservation> After(std::int64_t station, const DateTime& after);

private:
    CDaoStatement m_newestFirst;
    CDaoStatement m_after;
};
