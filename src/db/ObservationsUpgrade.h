#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>

#include <QString>

#include "core/Instant.h"

class CDaoDatabase;

// Brings a file of earlier versions to the layout CreateDatabase makes, in short steps, so that whoever
// records into the file goes on between them. Each step is one transaction that keeps its progress in the
// file, so a process killed at any point leaves a file that works and the next upgrade goes on from there.
// First the columns that later versions added are added, ObsTimeUtc among them (the recorder writes
// instants from then on), also to a file that has its instants and lacks only the newer columns; then, with
// room for it, table Observations is copied into a clustered one in batches and swapped into place, and the
// old one is emptied in batches after; without room, the instants are filled in place and the unique index
// moves to (StationID, ObsTimeUtc), and the rebuild follows at a later upgrade that has room. A row the new
// layout cannot hold (no station, a time that cannot be read, a second row at the same instant) goes to table
// ObservationsSetAside, never lost.
class CObservationsUpgrade {
public:
    // The bytes free for this user on the filesystem of the file at path; -1 when unknown.
    using FreeBytes = std::function<std::int64_t(const QString& path)>;
    static std::int64_t FreeBytesBeside(const QString& path);
    // Adds, within the caller's transaction, the columns that the file's tables of observations lack
    // (ObsTimeUtc, WindGust, WindDirDeg): quick in any file, as SQLite adds a column without touching the
    // rows, which keep NULL in it. Whether it added any. The upgrade's first step, and whoever records rows
    // that need them does it too.
    static bool AddColumns(CDaoDatabase& db);
    // An upgrade of the file is under way, at this open or one that was killed: one of its steps may hold
    // the write lock longer than the busy timeout, where SQLite cannot split it.
    static bool UnderWay(CDaoDatabase& db);
    // About a few tenths of a second of the writer's time.
    static constexpr long long DefaultBatchRows = 20000;

    // Times without an instant are read in pageZone, the zone the pages gave them in.
    CObservationsUpgrade(CDaoDatabase& db, const QString& path, TimeZoneRules pageZone,
        FreeBytes freeBytes = FreeBytesBeside, long long batchRows = DefaultBatchRows);

    // Done: nothing is left to do at this open (the file is clustered, or waits for room). More: call again.
    enum class Step { Done, More };
    // One step. Raises CDaoException; one that IsLocked leaves the file as it was, to try again later.
    Step Run();
    // What a person is told of this upgrade, once: empty, or why the file is upgraded in place.
    QString TakeNotice();

private:
    enum class Method { Rebuild, InPlace };
    Step Begin(bool filling);
    // Copies or fills the rows after the progress, at most limit of them (all when negative); the number met.
    long long Batch(Method method, long long limit);
    void Finish(Method method);
    // Empties the table the rebuilt one replaced by a batch, and drops it once empty.
    Step Retire();
    Instant InstantOf(std::int64_t station, const DateTime& local, bool& readable);

    CDaoDatabase& m_db;
    QString m_path;
    TimeZoneRules m_zone;
    FreeBytes m_freeBytes;
    long long m_batchRows;
    QString m_notice;
    bool m_noticeTaken = false;
    // Each station's instant of the row copied last, as the file keeps it, for the batch under way.
    std::unordered_map<std::int64_t, Instant> m_last;
};
