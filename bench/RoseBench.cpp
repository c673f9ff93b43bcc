// The wind rose of one station's million observations, from a file where they lie among three other
// stations' as a recording of their page leaves them. Goal: at most 200 ms.
#include <benchmark/benchmark.h>

#include "BenchData.h"
#include "rose/RoseCount.h"

namespace {
constexpr long long kRowsPerStation = 1000000;
constexpr int kPageStations = 4;

// Four million observations recorded a page of four stations at a time, every ten minutes, with
// directions, missing directions and speeds from calm to a gale; made once and kept between runs.
QString RoseDatabase()
{
    return CachedDatabase(QStringLiteral("zephyrix-bench-rose-4m-instants.db"), [](CDaoDatabase& db) {
        AddStations(db, kPageStations);
        db.Execute(
            QStringLiteral(
                "WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < ?1) "
                "INSERT INTO Observations (StationID, ObsTime, AirTemp, WindDirID, WindSpeed, ObsTimeUtc) "
                "SELECT x % ?2 + 1, datetime(t, 'unixepoch', 'localtime'), "
                "((x * 7) % 400 - 50) / 10.0, CASE WHEN x % 97 = 0 THEN NULL ELSE (x / ?2 + x) % 16 + 1 END, "
                "CASE WHEN x % 101 = 0 THEN NULL ELSE ((x * 3) % 611) / 10.0 END, t FROM "
                "(SELECT x, unixepoch('2008-01-01', 'utc') + (x / ?2) * 600 AS t FROM n)"),
            { qint64(kRowsPerStation * kPageStations - 1), qint64(kPageStations) });
    });
}

// One counter for every count, as the window keeps one.
void CountRose(benchmark::State& state, const WindRoseRequest& request)
{
    CRoseCounter counter;
    for (auto _ : state) {
        const WindRoseCount count = counter.Count(request);
        if (!count.rose) {
            state.SkipWithError(qUtf8Printable(count.error));
            break;
        }
        state.counters["observations"] = double(count.rose->Total());
    }
}

void BM_WindRoseOneStation1M(benchmark::State& state)
{
    WindRoseRequest request;
    request.database = RoseDatabase();
    request.station = QStringLiteral("Station 2");
    CountRose(state, request);
}
BENCHMARK(BM_WindRoseOneStation1M)->Unit(benchmark::kMillisecond)->UseRealTime();

// A year of the same station: the index finds the period's first row without reading the years before.
void BM_WindRoseOneStationOneYear(benchmark::State& state)
{
    WindRoseRequest request;
    request.database = RoseDatabase();
    request.station = QStringLiteral("Station 2");
    request.from = QDateTime(QDate(2020, 1, 1), QTime());
    request.until = QDateTime(QDate(2021, 1, 1), QTime());
    CountRose(state, request);
}
BENCHMARK(BM_WindRoseOneStationOneYear)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
