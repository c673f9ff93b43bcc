#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <sqlite3.h>

#include <QTemporaryDir>

#include "settings/AppSettings.h"
#include "db/DaoDatabase.h"
#include "db/Schema.h"
#include "db/StoredValue.h"
#include "db/WindDatabase.h"
#include "poll/PageParser.h"
#include "poll/Recorder.h"

#include "BenchData.h"
#include "PlainWriter.h"

namespace {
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

// A poll's page: a thousand stations.
constexpr int kStations = 1000;

struct PageTimes {
    double median = 0;
    double p90 = 0;
};

// The recorder's figures, for the ratio the plain writer's run reports after it.
PageTimes g_recorder;

// One page an iteration into a database of a million observations: prepare(step) with the clock
// stopped, then write(), timed, which gives the rows it wrote; a poll's pause follows each page. Reports
// the median, 90th percentile and slowest page.
PageTimes TimePagesApart(
    benchmark::State& state, const std::function<void(int)>& prepare, const std::function<int()>& write)
{
    std::vector<double> ms;
    int step = 0;
    for (auto _ : state) {
        state.PauseTiming();
        prepare(step++);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const int written = write();
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (written != kStations) {
            state.SkipWithError("a page was not recorded whole");
            break;
        }
        state.PauseTiming();
        // Polls come at least half a minute apart.
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        state.ResumeTiming();
    }
    std::sort(ms.begin(), ms.end());
    PageTimes times;
    if (ms.empty())
        return times;
    times.median = ms[ms.size() / 2];
    times.p90 = ms[ms.size() * 9 / 10];
    state.counters["median_ms"] = times.median;
    state.counters["p90_ms"] = times.p90;
    state.counters["max_ms"] = ms.back();
    return times;
}

// A poll's work on the recording thread: a 1,000-station page into a million observations.
void BM_RecordPage1000Into1M(benchmark::State& state)
{
    QTemporaryDir dir;
    AppSettings settings;
    settings.Database = dir.filePath(QStringLiteral("Data.db"));
    Fill(settings.Database, kStations, 1000);
    CWindDatabase data(settings);
    data.LoadCaches();
    DateTime stamp;
    QString page;
    g_recorder = TimePagesApart(
        state, [&page](int step) { page = ObservationsPage(kStations, step); },
        [&] {
            const PageOutcome outcome = ProcessPage(data, page, stamp);
            stamp = outcome.stamp;
            return outcome.count;
        });
}
BENCHMARK(BM_RecordPage1000Into1M)->Unit(benchmark::kMillisecond)->Iterations(100)->UseRealTime();

// The same rows by SQLite's C interface alone, values given: what the recorder's layers cost on top.
void BM_PlainSqlite1000Into1M(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Data.db"));
    Fill(path, kStations, 1000);
    std::map<std::string, int> directionIds;
    {
        CDaoDatabase db;
        db.Open(path);
        CStatementLease directions = db.Prepare(QStringLiteral("SELECT Direction, DirectionID FROM WindDirection"));
        while (directions->Step())
            directionIds[directions->ColumnText(0).toStdString()] = int(directions->ColumnInt(1));
    }
    PlainWriter writer(path);
    if (!writer.IsOpen()) {
        state.SkipWithError(qPrintable(writer.Error()));
        return;
    }
    QByteArray obsTime;
    std::vector<PlainWriter::Row> rows;
    const PageTimes plain = TimePagesApart(
        state,
        [&](int step) {
            obsTime = ToStoredTime(PageStamp(step));
            rows.clear();
            for (int s = 0; s < kStations; ++s) {
                const PageReading reading = PageReadingOf(s, step);
                rows.push_back({ s + 1, reading.airTemp, directionIds[reading.direction], reading.windSpeed });
            }
        },
        [&] { return writer.WritePage(obsTime, rows); });
    // The recorder over this writer, when both ran in this run; the goal is at most 1.3.
    if (g_recorder.median > 0 && plain.median > 0) {
        state.counters["recorder_over_plain_median"] = g_recorder.median / plain.median;
        state.counters["recorder_over_plain_p90"] = g_recorder.p90 / plain.p90;
    }
}
BENCHMARK(BM_PlainSqlite1000Into1M)->Unit(benchmark::kMillisecond)->Iterations(100)->UseRealTime();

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
