#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include <sqlite3.h>

#include <QTemporaryDir>

#include "settings/AppSettings.h"
#include "db/DaoDatabase.h"
#include "db/Schema.h"
#include "db/WindDatabase.h"
#include "poll/PageParser.h"
#include "poll/Recorder.h"

#include "BenchData.h"

namespace {
const char* const kDirections[]
    = { "N", "NNE", "NE", "ENE", "E", "ESE", "SE", "SSE", "S", "SSW", "SW", "WSW", "W", "WNW", "NW", "NNW" };

// A page like the observations page with the given stations, stamped step ten-minute steps into 2027.
QString ObservationsPage(int stations, int step)
{
    const DateTime stamp = DateTime(2027, 1, 1).AddDays(step / 144.0);
    QString page
        = QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Observations</title>"
                         "</head><body><h1>Latest observations</h1><p>Last updated: %1 local time, %2\n"
                         "<table class=\"obs\"><tr><th colspan=9>Coastal stations\n<tr><th>Station<th>State"
                         "<th>Time<th>Temp &deg;C<th>RH %<th>hPa<th>Dir<th>km/h<th>kts\n")
              .arg(stamp.FormatC(QStringLiteral("%H:%M:%S")), stamp.FormatC(QStringLiteral("%A %d %B %Y")));
    for (int s = 0; s < stations; ++s) {
        const int v = (s * 7 + step * 3) % 40;
        page += QStringLiteral("<tr><td>Station %1<td>WA<td>%2<td>%3.%4<td>%5<td>1013.2<td>%6<td>%7<td>%8\n")
                    .arg(s + 1)
                    .arg(stamp.FormatC(QStringLiteral("%H:%M")))
                    .arg(v - 5)
                    .arg(s % 10)
                    .arg(40 + v)
                    .arg(QLatin1String(kDirections[(s + step) % 16]))
                    .arg(v * 2)
                    .arg(v);
    }
    return page + QStringLiteral("</table><p>Data are preliminary.</p></body></html>\n");
}

// A database whose stations already hold rows observations, recorded by pages of stations rows.
void Fill(const QString& path, int stations, int pages)
{
    CreateDatabase(path);
    CDaoDatabase db;
    db.Open(path);
    CDaoTransaction transaction(db);
    AddStations(db, stations);
    db.Execute(
        QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < ?) "
                       "INSERT INTO Observations SELECT x % ? + 1, "
                       "datetime('2026-01-01', '+' || ((x / ?) * 600) || ' seconds'), 10, 1, 5 FROM n"),
        { qint64(qint64(stations) * pages - 1), qint64(stations), qint64(stations) });
    transaction.Commit();
}

long ResidentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * 4;
}

// The scan of a page: its stamp and its first table, without the database.
void BM_ScanPage(benchmark::State& state)
{
    const QString page = ObservationsPage(1000, 0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(ReadPageStamp(page));
        benchmark::DoNotOptimize(ReadFirstTable(page));
    }
    state.SetBytesProcessed(state.iterations() * page.toUtf8().size());
}
BENCHMARK(BM_ScanPage);

// A poll's work on the recording thread: a 1,000-station page into a million observations.
void BM_ProcessPage1000Into1M(benchmark::State& state)
{
    QTemporaryDir dir;
    AppSettings settings;
    settings.Database = dir.filePath(QStringLiteral("Data.db"));
    Fill(settings.Database, 1000, 1000);
    CWindDatabase data(settings);
    data.LoadCaches();
    DateTime stamp;
    std::vector<QString> pages;
    for (int step = 0; step < 64; ++step)
        pages.push_back(ObservationsPage(1000, step));

    std::vector<double> ms;
    int next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString& page = pages[size_t(next)];
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const PageOutcome outcome = ProcessPage(data, page, stamp);
        stamp = outcome.stamp;
        const int recorded = outcome.count;
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (recorded != 1000)
            state.SkipWithError("a page was not recorded whole");
        state.PauseTiming();
        // Polls come at least half a minute apart.
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        if (++next == int(pages.size())) {
            // Later pages again, beyond the stamps used so far.
            for (int i = 0; i < int(pages.size()); ++i)
                pages[size_t(i)] = ObservationsPage(1000, int(ms.size()) + i);
            next = 0;
        }
        state.ResumeTiming();
    }
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["max_ms"] = ms.back();
}
BENCHMARK(BM_ProcessPage1000Into1M)->Unit(benchmark::kMillisecond)->Iterations(100)->UseRealTime();

// Memory over many pages: the resident size after the first thousand pages and after ten thousand.
void BM_MemoryOver10000Pages(benchmark::State& state)
{
    for (auto _ : state) {
        QTemporaryDir dir;
        AppSettings settings;
        settings.Database = dir.filePath(QStringLiteral("Data.db"));
        CreateDatabase(settings.Database);
        CWindDatabase data(settings);
        data.LoadCaches();
        DateTime stamp;
        // SQLite's page cache grows with the file up to its limit; the rest of the memory must stay flat.
        for (int page = 0; page < 10000; ++page) {
            stamp = ProcessPage(data, ObservationsPage(100, page), stamp).stamp;
            if ((page + 1) % 2500 == 0 || page == 999) {
                const QString at = QString::number(page + 1);
                state.counters[("rss_KiB_" + at).toStdString()] = double(ResidentKiB());
                state.counters[("sqlite_KiB_" + at).toStdString()] = double(sqlite3_memory_used() / 1024);
            }
        }
    }
}
BENCHMARK(BM_MemoryOver10000Pages)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
} // namespace
