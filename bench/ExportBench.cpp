// The CSV export of ten million observations beside the sqlite3 command that gives the same rows in the
// same order, in one run so that their ratio holds.
#include <benchmark/benchmark.h>

#include <QProcess>

#include "BenchData.h"
#include "export/CsvExport.h"

namespace {
constexpr long long kRows = 10000000;
constexpr int kPageStations = 1000;

// Ten million observations recorded a page of a thousand stations at a time, with temperatures, directions
// and speeds that vary as a coast's do; with gusts, two rows in three also hold a gust and every row its
// degrees, as a feed gives them. Made once and kept between runs in the temporary folder.
QString ExportDatabase(bool gusts)
{
    const QString name = gusts ? QStringLiteral("zephyrix-bench-export-10m-gusts.db")
                               : QStringLiteral("zephyrix-bench-export-10m-instants.db");
    return CachedDatabase(name, [gusts](CDaoDatabase& db) {
        AddStations(db, kPageStations);
        db.Execute(
            QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < ?1) "
                           "INSERT INTO Observations (StationID, ObsTime, AirTemp, WindDirID, WindSpeed, "
                           "ObsTimeUtc, WindGust, WindDirDeg) SELECT x % ?2 + 1, "
                           "datetime(t, 'unixepoch', 'localtime'), ((x * 7) % 400 - 50) / 10.0, "
                           "(x / ?2 + x) % 16 + 1, ((x * 3) % 611) / 10.0, t, "
                           "CASE WHEN ?3 AND x % 3 <> 0 THEN ((x * 3) % 611) / 10.0 + (x % 97) / 10.0 END, "
                           "CASE WHEN ?3 THEN (x / ?2 + x) % 360 END FROM "
                           "(SELECT x, unixepoch('2026-01-01', 'utc') + (x / ?2) * 600 AS t FROM n)"),
            { qint64(kRows - 1), qint64(kPageStations), qint64(gusts) });
    });
}

// Argument 0: a record without gusts or degrees, as the observations page gives; 1: with them.
void BM_ExportCsv10M(benchmark::State& state)
{
    CsvExportRequest request;
    request.database = ExportDatabase(state.range(0) != 0);
    request.file = QStringLiteral("/dev/null");
    for (auto _ : state) {
        const CsvExportResult result = ExportCsv(request);
        if (!result.written)
            state.SkipWithError(qUtf8Printable(result.error));
        state.counters["rows"] = double(result.rows);
    }
}
BENCHMARK(BM_ExportCsv10M)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The sqlite3 tool writing the same rows as CSV from the same file, as a process of its own: the figure the
// export is measured against.
void BM_Sqlite3Csv10M(benchmark::State& state)
{
    const QString database = ExportDatabase(false);
    const QString query = QStringLiteral("SELECT s.Station, o.ObsTime, o.AirTemp, d.Direction, o.WindSpeed "
                                         "FROM Observations o JOIN Station s ON "
                                         "s.StationID = o.StationID LEFT JOIN WindDirection d ON "
                                         "d.DirectionID = o.WindDirID ORDER BY s.Station "
                                         "COLLATE NOCASE, s.Station, o.ObsTimeUtc");
    for (auto _ : state) {
        QProcess sqlite;
        sqlite.setStandardOutputFile(QStringLiteral("/dev/null"));
        sqlite.start(QStringLiteral("sqlite3"), { QStringLiteral("-csv"), database, query });
        if (!sqlite.waitForStarted()) {
            state.SkipWithError("no sqlite3 command (Debian package sqlite3)");
            break;
        }
        if (!sqlite.waitForFinished(-1) || sqlite.exitCode() != 0)
            state.SkipWithError("sqlite3 failed");
    }
}
BENCHMARK(BM_Sqlite3Csv10M)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
} // namespace
