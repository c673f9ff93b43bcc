#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <QString>

#include "TimeKey.h"
#include "core/DateTime.h"
#include "core/Instant.h"

class CDaoDatabase;

// The question before a purge of what came before day: "Purge all but %1 days of data?", or "Purge ALL
// data?" for a day after now.
QString PurgeQuestion(const DateTime& day, const DateTime& now);

// Told of the observations deleted so far and of all the purge deletes, once before the first chunk and
// after each; a false answer stops the purge there.
using PurgeProgress = std::function<bool(long long deleted, long long total)>;

// Deletes the observations from before an instant in short transactions, oldest first, so that another
// connection records between them and nobody waits long for the file. Stopped or killed at any point,
// what is gone is every observation before some earlier time, and a second purge finishes the job.
// Failures raise CDaoException.
class CObservationPurge {
public:
    // About how many rows one transaction deletes: a few tenths of a second of the writer's time.
    static constexpr long long DefaultChunkRows = 50000;

    // Counts the observations to delete: those before the instant, read by the column that orders the
    // file (a file that does not order by instant yet is bounded by the instant's local time).
    CObservationPurge(CDaoDatabase& db, Instant before, long long chunkRows = DefaultChunkRows);

    long long Total() const { return m_total; }
    // The number deleted: all, or those deleted before the progress callback said stop.
    long long Run(const PurgeProgress& progress = {});

private:
    // The observations left before bound, counted up to just over limit.
    long long CountBefore(Instant bound, long long limit);
    long long DeleteBefore(Instant bound);

    CDaoDatabase& m_db;
    CTimeKey m_key;
    Instant m_before;
    long long m_chunkRows;
    std::vector<std::int64_t> m_stations; // the station numbers that have observations
    std::optional<Instant> m_oldest; // the oldest observation to delete; none when none has a readable time
    long long m_total = 0;
};
