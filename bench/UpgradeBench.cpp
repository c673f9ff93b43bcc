#include <algorithm>
#include <chrono>

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/Instant.h"
#include "db/DaoDatabase.h"
#include "db/ObservationsUpgrade.h"
#include "db/Schema.h"

namespace {
constexpr int kStations = 1000;

// A file laid out as earlier versions made it, with rows observations of kStations stations ten minutes
// apart.
QString OldFile(long long rows)
{
    const QString path = QDir::temp().filePath(QStringLiteral("zephyrix-bench-upgrade-%1.db").arg(rows));
    for (const char* suffix : { "", "-wal", "-shm" })
        QFile::remove(path + QLatin1String(suffix));
    CreateDatabase(path);
    CDaoDatabase db;
    db.Open(path);
    for (const char* statement : {
             "DROP VIEW q_LatestReadings",
             "DROP TABLE Observations",
             "DROP TABLE LatestReadings",
             "CREATE TABLE LatestReadings (StationID SMALLINT, ObsTime DATETIME, AirTemp REAL, WindDirID "
             "SMALLINT, "
             "WindSpeed REAL)",
             "CREATE TABLE Observations (StationID SMALLINT, ObsTime DATETIME, AirTemp REAL, WindDirID "
             "SMALLINT, "
             "WindSpeed REAL)",
             "CREATE INDEX LatestReadings_Station ON LatestReadings (StationID)",
             "CREATE VIEW q_LatestReadings AS SELECT o1.* FROM station AS s1 CROSS JOIN observations AS o1 "
             "WHERE "
             "o1.stationid = s1.stationid and o1.obstime = (  select max(o2.obstime) from observations o2 "
             "where "
             "o2.stationid = s1.stationid )",
         })
        db.Execute(QString::fromLatin1(statement));
    // Rows in the order a recorder wrote them: page after page.
    db.Execute(QStringLiteral(
                   "WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < ? - 1) "
                   "INSERT INTO Observations SELECT x % ?2 + 1, datetime('2026-01-01', '+' || (x / ?2 * 600) "
                   "|| ' seconds'), 10 + x % 7, x % 16 + 1, x % 30 FROM n"),
        { std::int64_t(rows), std::int64_t(kStations) });
    db.Execute(
        QStringLiteral("CREATE UNIQUE INDEX Observations_Station_Time ON Observations (StationID, ObsTime)"));
    db.Execute(QStringLiteral(
                   "INSERT INTO LatestReadings SELECT * FROM Observations WHERE rowid > (SELECT max(rowid) "
                   "FROM Observations) - ?"),
        { std::int64_t(kStations) });
    db.Execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    return path;
}

double MiBPerMillion(const QString& path, long long rows)
{
    return double(QFileInfo(path).size()) / (1024.0 * 1024.0) / (double(rows) / 1e6);
}

// The upgrade of a file of earlier versions, step by step as the recorder runs it: to the clustered layout
// with room for the rebuild, else in place. Each step holds the write lock for its whole length, so the
// longest one bounds how long a purge or another writer waits.
void Upgrade(benchmark::State& state, bool room)
{
    const long long rows = state.range(0) * 1000000LL;
    for (auto _ : state) {
        state.PauseTiming();
        const QString path = OldFile(rows);
        state.counters["MiB_per_M_before"] = MiBPerMillion(path, rows);
        state.ResumeTiming();
        double longest = 0;
        int steps = 0;
        {
            CDaoDatabase db;
            db.Open(path);
            CObservationsUpgrade upgrade(
                db, path, TimeZoneRules::Computer(),
                room ? CObservationsUpgrade::FreeBytes(CObservationsUpgrade::FreeBytesBeside)
                     : [](const QString&) { return std::int64_t(0); });
            for (bool more = true; more; ++steps) {
                const auto start = std::chrono::steady_clock::now();
                more = upgrade.Run() == CObservationsUpgrade::Step::More;
                longest = std::max(
                    longest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            }
            db.Execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
            state.PauseTiming();
            // Without a VACUUM the pages of the old table stay in the file, on its free list.
            CDaoStatement pages
                = db.Prepare(QStringLiteral("SELECT (page_count - freelist_count) * page_size FROM "
                                            "pragma_page_count, pragma_freelist_count, "
                                            "pragma_page_size"));
            if (pages.Step())
                state.counters["MiB_per_M_in_use_after"]
                    = double(pages.ColumnInt(0)) / (1024.0 * 1024.0) / (double(rows) / 1e6);
            state.ResumeTiming();
        }
        state.PauseTiming();
        state.counters["longest_step_s"] = longest;
        state.counters["steps"] = steps;
        state.counters["MiB_per_M_after"] = MiBPerMillion(path, rows);
        for (const char* suffix : { "", "-wal", "-shm" })
            QFile::remove(path + QLatin1String(suffix));
        state.ResumeTiming();
    }
}

void BM_UpgradeToClustered(benchmark::State& state)
{
    Upgrade(state, true);
}
BENCHMARK(BM_UpgradeToClustered)->Arg(1)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_UpgradeInPlace(benchmark::State& state)
{
    Upgrade(state, false);
}
BENCHMARK(BM_UpgradeInPlace)->Arg(1)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
} // namespace
