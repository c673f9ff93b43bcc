// The observations laid out as earlier versions made them (a rowid table with a unique index on the local
// time) beside the layout of today (clustered on each station's instants), on the same rows in one run, so
// that their ratio holds whatever the machine: recording, the export, the rose, the graph, the history
// list, the purge and the file's size.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/Instant.h"
#include "db/DaoDatabase.h"
#include "db/GraphData.h"
#include "db/HistoryPages.h"
#include "db/ObservationPurge.h"
#include "db/Schema.h"
#include "db/WindDatabase.h"
#include "export/CsvExport.h"
#include "poll/PageParser.h"
#include "poll/Recorder.h"
#include "rose/RoseCount.h"
#include "settings/AppSettings.h"

#include "BenchData.h"
#include "TextLayoutDatabase.h"

namespace {
constexpr int kStations = 1000;
// 2026-01-01 00:00 UTC, where the rows begin, ten minutes a page.
constexpr Instant kFirstRow = 1767225600;

// The rows the history list reads at a time.
constexpr int kHistoryPageRows = 500;

enum Layout : int { Text = 0, Clustered = 1 };

const char* LayoutName(int layout)
{
    return layout == Text ? "text" : "clustered";
}

// A file of that layout holding pages of kStations rows recorded page by page, as the recorder lays them
// down; made once and kept in the temporary folder between runs.
QString LayoutFile(int layout, int pages)
{
    const QString path = QDir::temp().filePath(
        QStringLiteral("zephyrix-layout-%1-%2.db").arg(LayoutName(layout)).arg(pages));
    if (QFileInfo::exists(path))
        return path;
    const QString building = path + QStringLiteral(".part");
    for (const char* suffix : { "", "-wal", "-shm" })
        QFile::remove(building + QLatin1String(suffix));
    if (layout == Text)
        CreateTextLayoutDatabase(building);
    else
        CreateDatabase(building);
    CDaoDatabase db;
    db.Open(building);
    {
        CDaoTransaction transaction(db);
        AddStations(db, kStations);
        const QString rows
            = QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < ?1) "
                             "INSERT INTO Observations (StationID, ObsTime, AirTemp, WindDirID, WindSpeed%1) "
                             "SELECT x % ?2 + 1, datetime(?3 + (x / ?2) * 600, 'unixepoch', 'localtime'), 10 "
                             "+ x % 7, x % 16 + 1, "
                             "x % 23%2 FROM n");
        db.Execute(layout == Text
                ? rows.arg(QString(), QString())
                : rows.arg(QStringLiteral(", ObsTimeUtc"), QStringLiteral(", ?3 + (x / ?2) * 600")),
            { qint64(qint64(kStations) * pages - 1), qint64(kStations), qint64(kFirstRow) });
        db.Execute(QStringLiteral("INSERT INTO LatestReadings SELECT * FROM Observations WHERE ObsTime = "
                                  "datetime(?1, 'unixepoch', 'localtime')"),
            { qint64(kFirstRow + qint64(pages - 1) * 600) });
        transaction.Commit();
    }
    db.Execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    db.Close();
    QFile::rename(building, path);
    return path;
}

// A page of kStations rows after every row of the file, recorded into a copy of it.
void BM_RecordPage(benchmark::State& state)
{
    const int layout = int(state.range(0));
    const int pages = int(state.range(1));
    const QString source = LayoutFile(layout, pages);
    const QString path = QDir::temp().filePath(QStringLiteral("zephyrix-layout-recording.db"));
    QFile::remove(path);
    QFile::copy(source, path);
    AppSettings settings;
    settings.Database = path;
    CWindDatabase data(settings, CWindDatabase::Questions::Never);
    data.LoadCaches();
    int step = pages;
    for (auto _ : state) {
        state.PauseTiming();
        const Instant at = kFirstRow + Instant(step++) * 600;
        const PageTable table = ReadFirstTable(ObservationsPage(kStations, 0));
        state.ResumeTiming();
        benchmark::DoNotOptimize(RecordObservations(data, LocalOfInstant(at), at, table));
    }
    data.ForgetFile();
    for (const char* suffix : { "", "-wal", "-shm" })
        QFile::remove(path + QLatin1String(suffix));
    state.SetLabel(LayoutName(layout));
}
BENCHMARK(BM_RecordPage)
    ->ArgsProduct({ { Text, Clustered }, { 1000, 10000 } })
    ->Unit(benchmark::kMillisecond);

// The whole file's export, every station.
void BM_ExportAll(benchmark::State& state)
{
    const int layout = int(state.range(0));
    CsvExportRequest request;
    request.database = LayoutFile(layout, int(state.range(1)));
    request.file = QDir::temp().filePath(QStringLiteral("zephyrix-layout-export.csv"));
    long long rows = 0;
    for (auto _ : state)
        rows = ExportCsv(request).rows;
    QFile::remove(request.file);
    state.counters["rows"] = double(rows);
    state.SetLabel(LayoutName(layout));
}
BENCHMARK(BM_ExportAll)
    ->ArgsProduct({ { Text, Clustered }, { 1000, 10000 } })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// One station's rose over its every observation; the file holds a million, a thousandth of them its own.
void BM_RoseOfAStation(benchmark::State& state)
{
    const int layout = int(state.range(0));
    WindRoseRequest request;
    request.database = LayoutFile(layout, int(state.range(1)));
    request.station = QStringLiteral("Station 500");
    for (auto _ : state)
        benchmark::DoNotOptimize(CountWindRose(request));
    state.SetLabel(LayoutName(layout));
}
BENCHMARK(BM_RoseOfAStation)
    ->ArgsProduct({ { Text, Clustered }, { 1000, 10000 } })
    ->Unit(benchmark::kMillisecond);

// One station's wind speed over the 30 days that end with the file's last day, on a read-only connection
// as the graph's document loads it; the file of a million rows holds only its last week.
void BM_GraphThirtyDays(benchmark::State& state)
{
    const int layout = int(state.range(0));
    const int pages = int(state.range(1));
    CDaoDatabase db;
    db.OpenReadOnly(LayoutFile(layout, pages));
    GraphSeries series;
    series.SetStation(QStringLiteral("Station 500"));
    series.SetReading(QStringLiteral("Wind Speed"));
    const DateTime lastDay = LocalOfInstant(kFirstRow + Instant(pages - 1) * 600);
    for (auto _ : state)
        benchmark::DoNotOptimize(LoadSeriesDays(db, series, lastDay, 30));
    state.counters["points"] = double(series.m_points.size());
    state.SetLabel(LayoutName(layout));
}
BENCHMARK(BM_GraphThirtyDays)
    ->ArgsProduct({ { Text, Clustered }, { 1000, 10000 } })
    ->Unit(benchmark::kMillisecond);

// The history list of one station: its newest rows, as the list shows them first.
void BM_HistoryFirstRows(benchmark::State& state)
{
    const int layout = int(state.range(0));
    CDaoDatabase db;
    db.OpenReadOnly(LayoutFile(layout, int(state.range(1))));
    for (auto _ : state) {
        CHistoryPages history(db, QStringLiteral("Station 500"));
        benchmark::DoNotOptimize(history.Older(std::nullopt, kHistoryPageRows));
    }
    state.SetLabel(LayoutName(layout));
}
BENCHMARK(BM_HistoryFirstRows)
    ->ArgsProduct({ { Text, Clustered }, { 1000, 10000 } })
    ->Unit(benchmark::kMillisecond);

// The same station's every row, page by page from the newest to the oldest, as a scroll to the end reads
// them.
void BM_HistoryWalk(benchmark::State& state)
{
    const int layout = int(state.range(0));
    CDaoDatabase db;
    db.OpenReadOnly(LayoutFile(layout, int(state.range(1))));
    long long rows = 0;
    for (auto _ : state) {
        CHistoryPages history(db, QStringLiteral("Station 500"));
        rows = 0;
        for (std::vector<HistoryRow> page = history.Older(std::nullopt, kHistoryPageRows); !page.empty();
             page = history.Older(page.back().key, kHistoryPageRows))
            rows += (long long)(page.size());
    }
    state.counters["rows"] = double(rows);
    state.SetLabel(LayoutName(layout));
}
BENCHMARK(BM_HistoryWalk)
    ->ArgsProduct({ { Text, Clustered }, { 1000, 10000 } })
    ->Unit(benchmark::kMillisecond);

// The purge of the oldest tenth of the rows, in the purge's own chunks, on a fresh copy of the file each
// time.
void BM_PurgeOldestTenth(benchmark::State& state)
{
    const int layout = int(state.range(0));
    const int pages = int(state.range(1));
    const QString source = LayoutFile(layout, pages);
    const QString path = QDir::temp().filePath(QStringLiteral("zephyrix-layout-purge.db"));
    long long deleted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (const char* suffix : { "", "-wal", "-shm" })
            QFile::remove(path + QLatin1String(suffix));
        QFile::copy(source, path);
        {
            CDaoDatabase db;
            db.Open(path);
            state.ResumeTiming();
            CObservationPurge purge(db, kFirstRow + Instant(pages / 10) * 600);
            deleted = purge.Run();
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    for (const char* suffix : { "", "-wal", "-shm" })
        QFile::remove(path + QLatin1String(suffix));
    state.counters["deleted"] = double(deleted);
    state.SetLabel(LayoutName(layout));
}
BENCHMARK(BM_PurgeOldestTenth)
    ->ArgsProduct({ { Text, Clustered }, { 1000, 10000 } })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The file's size per million observations, read once the file is made.
void BM_FileSizePerMillionRows(benchmark::State& state)
{
    const int layout = int(state.range(0));
    const int pages = int(state.range(1));
    const QString path = LayoutFile(layout, pages);
    for (auto _ : state)
        benchmark::DoNotOptimize(QFileInfo(path).size());
    state.counters["MiB_per_million"]
        = double(QFileInfo(path).size()) / (1024.0 * 1024.0) / (double(kStations) * pages / 1e6);
    state.SetLabel(LayoutName(layout));
}
BENCHMARK(BM_FileSizePerMillionRows)->ArgsProduct({ { Text, Clustered }, { 1000, 10000 } })->Iterations(1);
} // namespace
