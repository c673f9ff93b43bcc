#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sqlite3.h>

#include <QTemporaryDir>

#include "core/Clock.h"
#include "settings/AppSettings.h"
#include "db/DaoDatabase.h"
#include "db/Schema.h"
#include "db/StoredValue.h"
#include "db/WindDatabase.h"
#include "feeds/FeedRow.h"
#include "poll/PageParser.h"
#include "poll/Recorder.h"
#include "poll/StationWatch.h"
#include "recorder/RecorderApp.h"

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

// A way of writing poll pages into a database of its own that holds a million observations.
class PageWriter {
public:
    virtual ~PageWriter() = default;
    // Makes the page of that step ready; not timed.
    virtual void Prepare(int step) = 0;
    // Writes the page made ready; the rows written.
    virtual int Write() = 0;

protected:
    QTemporaryDir m_dir;
    const QString m_path = m_dir.filePath(QStringLiteral("Data.db"));
};

// The program's way: the page's text through ProcessPage, with the caches of a CWindDatabase.
class RecorderPages : public PageWriter {
public:
    // With a page cache of that size.
    explicit RecorderPages(int cacheKiB = CDaoDatabase::DefaultCacheKiB)
    {
        Fill(m_path, kStations, 1000);
        m_settings.Database = m_path;
        CDaoDatabase::SetCacheKiB(cacheKiB);
        m_data.LoadCaches();
        CDaoDatabase::SetCacheKiB(CDaoDatabase::DefaultCacheKiB);
    }
    void Prepare(int step) override { m_page = ObservationsPage(kStations, step); }
    int Write() override
    {
        const PageOutcome outcome = ProcessPage(m_data, m_page, m_last);
        m_last = outcome.instant;
        return outcome.count;
    }

private:
    AppSettings m_settings;
    CWindDatabase m_data { m_settings };
    std::optional<Instant> m_last;
    QString m_page;
};

// The same rows by SQLite's C interface alone, with the values given.
class PlainPages : public PageWriter {
public:
    PlainPages()
    {
        Fill(m_path, kStations, 1000);
        CDaoDatabase db;
        db.Open(m_path);
        CDaoStatement directions
            = db.Prepare(QStringLiteral("SELECT Direction, DirectionID FROM WindDirection"));
        while (directions.Step())
            m_directionIds[directions.ColumnText(0).toStdString()] = int(directions.ColumnInt(1));
        m_writer = std::make_unique<PlainWriter>(m_path);
        if (!m_writer->IsOpen())
            qWarning("%s", qUtf8Printable(m_writer->Error()));
    }
    void Prepare(int step) override
    {
        m_obsTime = ToStoredTime(PageStamp(step));
        m_rows.clear();
        for (int s = 0; s < kStations; ++s) {
            const PageReading reading = PageReadingOf(s, step);
            m_rows.push_back(
                { s + 1, reading.airTemp, m_directionIds[reading.direction], reading.windSpeed });
        }
    }
    int Write() override { return m_writer->WritePage(m_obsTime, m_rows); }

private:
    std::map<std::string, int> m_directionIds;
    std::unique_ptr<PlainWriter> m_writer;
    QByteArray m_obsTime;
    std::vector<PlainWriter::Row> m_rows;
};

// Each iteration writes the next page with each writer in turn, each page followed by a poll's pause.
// The milliseconds of each writer's pages, sorted.
std::vector<std::vector<double>> TimePagesApart(
    benchmark::State& state, const std::vector<PageWriter*>& writers)
{
    std::vector<std::vector<double>> ms(writers.size());
    int step = 0;
    for (auto _ : state) {
        for (size_t w = 0; w < writers.size(); ++w) {
            state.PauseTiming();
            writers[w]->Prepare(step);
            state.ResumeTiming();
            const auto start = std::chrono::steady_clock::now();
            const int written = writers[w]->Write();
            ms[w].push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            state.PauseTiming();
            // Polls come at least half a minute apart.
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            state.ResumeTiming();
            if (written != kStations) {
                state.SkipWithError("a page was not recorded whole");
                return {};
            }
        }
        ++step;
    }
    for (std::vector<double>& times : ms)
        std::sort(times.begin(), times.end());
    return ms;
}

double Median(const std::vector<double>& sorted)
{
    return sorted[sorted.size() / 2];
}

double P90(const std::vector<double>& sorted)
{
    return sorted[sorted.size() * 9 / 10];
}

void ReportPages(benchmark::State& state, const std::vector<std::vector<double>>& ms)
{
    if (ms.empty() || ms[0].empty())
        return;
    state.counters["median_ms"] = Median(ms[0]);
    state.counters["p90_ms"] = P90(ms[0]);
    state.counters["max_ms"] = ms[0].back();
}

// A poll's work on the recording thread: a 1,000-station page into a million observations.
void BM_RecordPage1000Into1M(benchmark::State& state)
{
    RecorderPages recorder;
    ReportPages(state, TimePagesApart(state, { &recorder }));
}
BENCHMARK(BM_RecordPage1000Into1M)->Unit(benchmark::kMillisecond)->Iterations(100)->UseRealTime();

// The same rows by SQLite's C interface alone: the floor under the recorder's layers.
void BM_PlainSqlite1000Into1M(benchmark::State& state)
{
    PlainPages plain;
    ReportPages(state, TimePagesApart(state, { &plain }));
}
BENCHMARK(BM_PlainSqlite1000Into1M)->Unit(benchmark::kMillisecond)->Iterations(100)->UseRealTime();

// The recorder over the plain writer (goal: at most 1.3), page by page in turn, so that both meet the
// same disk: a sync costs more than the rest of a page and its cost drifts with what else runs. The
// argument is the recorder's page cache: the window's, and the background recorder's smaller one.
void BM_RecorderOverPlain1000Into1M(benchmark::State& state)
{
    RecorderPages recorder(int(state.range(0)));
    PlainPages plain;
    const std::vector<std::vector<double>> ms = TimePagesApart(state, { &recorder, &plain });
    if (ms.empty() || ms[0].empty())
        return;
    state.counters["recorder_median_ms"] = Median(ms[0]);
    state.counters["recorder_p90_ms"] = P90(ms[0]);
    state.counters["plain_median_ms"] = Median(ms[1]);
    state.counters["plain_p90_ms"] = P90(ms[1]);
    state.counters["ratio_median"] = Median(ms[0]) / Median(ms[1]);
    state.counters["ratio_p90"] = P90(ms[0]) / P90(ms[1]);
}
constexpr int kStuck = 200;
constexpr int kRun = 20000;

// A file of kStuck stations stuck for kRun observations each, ten minutes apart: the stamp of the next
// page, or 0 when the file cannot be made.
int MakeStuckStations(const QString& path)
{
    if (!CreateDatabase(path))
        return 0;
    CDaoDatabase db;
    db.Open(path);
    AddStations(db, kStuck);
    db.Execute(QStringLiteral(
                   "WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < ?1 - 1) "
                   "INSERT INTO Observations (StationID, ObsTime, AirTemp, WindDirID, WindSpeed, ObsTimeUtc) "
                   "SELECT StationID, t, 14, 9, 12, unixepoch(t, 'utc') FROM (SELECT s.StationID, "
                   "strftime('%Y-%m-%d %H:%M:%S', '2026-06-01', '+' || (x * 10) || ' minutes') AS t "
                   "FROM Station s, n)"),
        { qint64(kRun) });
    db.Execute(
        QStringLiteral("INSERT INTO LatestReadings (StationID, ObsTime, AirTemp, WindDirID, WindSpeed, "
                       "ObsTimeUtc) SELECT StationID, max(ObsTime), 14, 9, 12, max(ObsTimeUtc) FROM "
                       "Observations GROUP BY StationID"));
    return kRun;
}

// A window that starts on such a file: its first look goes back along every stuck run. Timed in CPU time.
void BM_FirstLookAtStuckStations(benchmark::State& state)
{
    QTemporaryDir dir;
    AppSettings settings;
    settings.Database = dir.filePath(QStringLiteral("Data.db"));
    if (MakeStuckStations(settings.Database) == 0) {
        state.SkipWithError("cannot create the database");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        CWindDatabase data(settings);
        if (!data.LoadCaches()) {
            state.SkipWithError("cannot read the database");
            return;
        }
        CStationWatch watch;
        state.ResumeTiming();
        if (watch.Examine(data, WatchSettings()).size() != size_t(kStuck))
            state.SkipWithError("the stuck stations are not all marked");
    }
}
BENCHMARK(BM_FirstLookAtStuckStations)->Unit(benchmark::kMillisecond)->Iterations(3);

// A window that follows a recorder on such a file, with a page of one more identical observation each
// between looks. Timed: the look at what the recorder wrote, in CPU time.
void BM_FollowStuckStations(benchmark::State& state)
{
    QTemporaryDir dir;
    AppSettings settings;
    settings.Database = dir.filePath(QStringLiteral("Data.db"));
    int step = MakeStuckStations(settings.Database);
    if (step == 0) {
        state.SkipWithError("cannot create the database");
        return;
    }
    CWindDatabase data(settings);
    CDaoDatabase writer;
    writer.Open(settings.Database);
    if (!data.LoadCaches()) {
        state.SkipWithError("cannot read the database");
        return;
    }
    CStationWatch watch;
    const WatchSettings watching;
    watch.Examine(data, watching);
    for (auto _ : state) {
        state.PauseTiming();
        const QString time = PageStamp(step++).FormatC(QStringLiteral("%Y-%m-%d %H:%M:%S"));
        writer.Execute(QStringLiteral("BEGIN"));
        writer.Execute(
            QStringLiteral(
                "INSERT INTO Observations SELECT StationID, ?1, 14, 9, 12, unixepoch(?1, 'utc') FROM "
                "Station"),
            { time });
        writer.Execute(
            QStringLiteral("UPDATE LatestReadings SET ObsTime = ?1, ObsTimeUtc = unixepoch(?1, 'utc')"),
            { time });
        writer.Execute(QStringLiteral("COMMIT"));
        state.ResumeTiming();
        const StationMarks marks = watch.Examine(data, watching);
        if (marks.size() != size_t(kStuck))
            state.SkipWithError("the stuck stations are not all marked");
    }
}
BENCHMARK(BM_FollowStuckStations)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK(BM_RecorderOverPlain1000Into1M)
    ->Arg(CDaoDatabase::DefaultCacheKiB)
    ->Arg(CRecorderApp::CacheKiB)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(100)
    ->UseRealTime();

// A page of 100,000 stations that the file has never seen (goal: at most 2 s): each new station costs an
// insert into the name index, and its id comes back from the insert instead of a look-up by name.
void BM_RecordPageOf100000NewStations(benchmark::State& state)
{
    constexpr int stations = 100000;
    const QString page = ObservationsPage(stations, 0);
    // The page's time is now, so that it is not refused as a stamp in the future.
    Clock::SetSource([] { return PageStamp(0); });
    QTemporaryDir dir;
    AppSettings settings;
    int run = 0;
    for (auto _ : state) {
        // A new file for each page, made and closed outside the time.
        state.PauseTiming();
        settings.Database = dir.filePath(QStringLiteral("Data%1.db").arg(++run));
        CreateDatabase(settings.Database);
        auto data = std::make_unique<CWindDatabase>(settings);
        data->LoadCaches();
        state.ResumeTiming();
        const PageOutcome outcome = ProcessPage(*data, page, std::nullopt);
        state.PauseTiming();
        const bool whole = outcome.count == stations && data->StationCount() == size_t(stations);
        data.reset();
        state.ResumeTiming();
        if (!whole) {
            state.SkipWithError("the page was not recorded whole");
            break;
        }
    }
    Clock::SetSource({});
}
BENCHMARK(BM_RecordPageOf100000NewStations)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A per-row file of 5,000 stations, each with a new report, recorded whole into a file of ten million
// observations (goal: at most 300 ms). The file is made once and kept; each run's reports come after
// every row it holds.
void BM_RecordFeedRows5000Into10M(benchmark::State& state)
{
    constexpr int stations = 5000;
    const QString path
        = CachedDatabase(QStringLiteral("zephyrix-bench-feed-10m-gusts.db"), [](CDaoDatabase& db) {
              AddPagesOfObservations(db, stations, 2000);
              db.Execute(
                  QStringLiteral("INSERT INTO LatestReadings SELECT * FROM Observations WHERE ObsTimeUtc = "
                                 "(SELECT max(ObsTimeUtc) FROM Observations)"));
          });
    AppSettings settings;
    settings.Database = path;
    CWindDatabase data(settings);
    data.LoadCaches();
    Instant next = 0;
    {
        CDaoStatement newest
            = data.Connection().Prepare(QStringLiteral("SELECT max(ObsTimeUtc) FROM Observations"));
        newest.Step();
        next = newest.ColumnInt(0) + 600;
    }
    std::vector<FeedRow> rows(stations);
    for (auto _ : state) {
        state.PauseTiming();
        for (int s = 0; s < stations; ++s) {
            FeedRow& row = rows[size_t(s)];
            row.station = QStringLiteral("Station %1").arg(s + 1);
            // Each station's report a few minutes apart from the others', as a METAR cache holds them.
            row.at = next + s % 10 * 60;
            row.airTemp = (s % 40) - 5.5;
            row.windSpeed = (s % 30) * 1.9438444924406046;
            row.windGust = s % 3 == 0 ? std::optional<double>() : (s % 30 + 5) * 1.9438444924406046;
            row.windDirDeg = (s * 10) % 360;
        }
        next += 600;
        state.ResumeTiming();
        const PageOutcome outcome = RecordFeedRows(data, rows);
        if (outcome.count != stations) {
            state.SkipWithError("the file was not recorded whole");
            break;
        }
    }
}
BENCHMARK(BM_RecordFeedRows5000Into10M)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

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
        std::optional<Instant> last;
        // SQLite's page cache grows with the file up to its limit; the rest of the memory must stay flat.
        for (int page = 0; page < 10000; ++page) {
            last = ProcessPage(data, ObservationsPage(100, page), last).instant;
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
