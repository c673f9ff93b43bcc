#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "analysis/StationHealth.h"
#include "db/DaoStatement.h"
#include "db/TimeKey.h"

class CDaoDatabase;

// The observations that the stations' health reads, compiled once for a look at many stations, ordered and
// bounded by the file's time key.
class CStationRuns {
public:
    CStationRuns(CDaoDatabase& db, const CTimeKey& key);

    // The unchanged run that the station's observations end with, oldest first: as far back as its speed
    // and direction stay the same, or only the last one when it lacks either or blows below FrozenKnots.
    std::vector<HealthObservation> LatestRun(std::int64_t station);
    // The station's observations later than the instant after, oldest first.
    std::vector<HealthObservation> After(std::int64_t station, Instant after);

private:
    // The row's observation; none when its time cannot be read.
    std::optional<HealthObservation> Read(const CDaoStatement& rows) const;

    CTimeKey m_key;
    CDaoStatement m_newestFirst;
    CDaoStatement m_after;
};
