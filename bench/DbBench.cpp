/*
 * Times the database under load: bulk inserts into fresh files, start-up on a file of ten million
 * rows, and a large delete, both finished and killed half-way. LargeDatabase hands the last three
 * the same cached file. Start-up opens that file itself, while the two purges work on a copy, so
 * the cached rows survive for the next run.
 */
#include <benchmark/benchmark.h>

#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "settings/AppSettings.h"
#include "db/DaoException.h"
#include "core/Instant.h"
#include "db/ObservationsRS.h"
#include "db/Schema.h"
#include "db/WindDatabase.h"

#include "BenchData.h"

namespace {
constexpr int kRowsPerPage = 100000;
constexpr long long kLargeRows = 10000000;
constexpr int kLargeStations = 200;

// Recording: add new + update of 100,000 observations inside one transaction.
void BM_AddNewUpdate100k(benchmark::State& state)
{
    QTemporaryDir dir;
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A name of its own for each iteration, so that the inserts start from an empty database
        // each time.
        const QString path = dir.filePath(QStringLiteral("record-%1.db").arg(run++));
        CreateDatabase(path);
        CDaoDatabase db;
        db.Open(path);
        const DateTime start(2026, 1, 1);
        const Instant startInstant = InstantOfLocal(start);
        state.ResumeTiming();

        CDaoTransaction transaction(db);
        CObservationsRS rs(&db, ObservationColumns {});
        rs.Open(CDaoRecordset::dbOpenDynaset, rs.Sql().observations, CDaoRecordset::dbAppendOnly);
        for (int i = 0; i < kRowsPerPage; ++i) {
            rs.AddNew();
            // 500 stations make one ten-minute step: i = 499 is station 500 at midnight, i = 500
            // is station 1 at 00:10. The last row falls in step 199, on 2 January at 09:10. The
            // local and the UTC stamp must advance by the same step.
            rs.m_StationID = std::int32_t(i % 500 + 1);
            rs.m_ObsTime = start.AddDays(double(i / 500) / 144.0);
            rs.m_ObsTimeUtc = startInstant + Instant(i / 500) * 600;
            rs.m_AirTemp = float(i % 40) - 5.0f;
            rs.m_WindDirID = std::int16_t(i % 16 + 1);
            rs.m_WindSpeed = float(i % 60) * 0.5f;
            rs.Update();
        }
        rs.Close();
        transaction.Commit();
    }
    state.counters["rows_per_s"]
        = benchmark::Counter(double(kRowsPerPage) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AddNewUpdate100k)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// A database of ten million observations, made once and kept between runs in the temporary folder.
QString LargeDatabase()
{
    // An existing file is returned as it is, whatever this function would write now, so a change
    // to the rows needs a new file name too.
    return CachedDatabase(QStringLiteral("zephyrix-bench-10m.db"), [](CDaoDatabase& db) {
        AddStations(db, kLargeStations);
        // Ten-minute observations of every station, as a page gives them.
        db.Execute(
            QStringLiteral(
                "WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < ?) "
                "INSERT INTO Observations SELECT s, t, a, d, w, unixepoch(t, 'utc') FROM (SELECT x % ? + 1 "
                "AS s, datetime('2016-01-01', '+' || ((x / ?) * 600) || ' seconds') AS t, "
                "(x % 40) - 5.0 AS a, x % 16 + 1 AS d, (x % 60) * 0.5 AS w FROM n)"),
            { qint64(kLargeRows - 1), qint64(kLargeStations), qint64(kLargeStations) });
        db.Execute(QStringLiteral("INSERT INTO LatestReadings SELECT * FROM Observations WHERE ObsTime = "
                                  "(SELECT max(ObsTime) FROM Observations)"));
    });
}

// Start-up on a large database: open it and load the caches, which read only Station and WindDirection.
void BM_OpenAndLoadCaches10M(benchmark::State& state)
{
    AppSettings settings;
    settings.Database = LargeDatabase();
    for (auto _ : state) {
        CWindDatabase data(settings);
        if (!data.LoadCaches())
            state.SkipWithError("LoadCaches failed");
        benchmark::DoNotOptimize(data.StationCount());
    }
    state.counters["file_MiB"] = double(QFileInfo(settings.Database).size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_OpenAndLoadCaches10M)->Unit(benchmark::kMillisecond)->UseRealTime();

// Purging about half of ten million observations, as the purge dialog does, on a copy of the large file.
void BM_PurgeHalfOf10M(benchmark::State& state)
{
    const QString source = LargeDatabase();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("purge.db"));
    for (auto _ : state) {
        state.PauseTiming();
        // QFile::copy does not overwrite, so an earlier copy has to go first.
        QFile::remove(path);
        QFile::copy(source, path);
        CDaoDatabase db;
        db.Open(path);
        state.ResumeTiming();
        // The cut-off lies 166 days in: 166 × 144 steps × 200 stations is about 4.78 million rows.
        const long long deleted = db.Execute(
            QStringLiteral("DELETE FROM Observations WHERE ObsTime < ?"), { DateTime(2016, 6, 15) });
        state.counters["deleted"] = double(deleted);
    }
}
BENCHMARK(BM_PurgeHalfOf10M)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// A purge killed part-way: the file must check out whole, with all of the rows or none of them deleted.
void BM_PurgeKilledPartWay(benchmark::State& state)
{
    const QString source = LargeDatabase();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("killed.db"));
    for (auto _ : state) {
        QFile::remove(path);
        QFile::copy(source, path);
        // No SQLite connection is open here, as none may be carried across a fork; child and
        // parent each open their own.
        const pid_t child = fork();
        if (child == 0) {
            CDaoDatabase db;
            db.Open(path);
            db.Execute(
                QStringLiteral("DELETE FROM Observations WHERE ObsTime < ?"), { DateTime(2016, 6, 15) });
            // Leaves at once, without exit handlers or the parent's copied buffers. Running on
            // would bring the child to the destructor of dir, which removes the folder.
            _exit(0);
        }
        // Counted from the fork, so the child's opening of the file is part of it. If the delete
        // has already ended, the signal meets a child not yet reaped and does nothing.
        usleep(1500 * 1000);
        kill(child, SIGKILL);
        // Waits until the child is really gone, and its file locks with it, before the file is
        // opened again.
        waitpid(child, nullptr, 0);
        CDaoDatabase db;
        db.Open(path);
        {
            CDaoStatement check = db.Prepare(QStringLiteral("PRAGMA integrity_check"));
            check.Step();
            state.counters["integrity_ok"] = check.ColumnText(0) == u"ok" ? 1 : 0;
        }
        CDaoStatement count = db.Prepare(QStringLiteral("SELECT count(*) FROM Observations"));
        count.Step();
        // Ten million if the purge was undone, about 5.22 million if it was committed before the
        // kill.
        state.counters["rows_left"] = double(count.ColumnInt(0));
    }
}
BENCHMARK(BM_PurgeKilledPartWay)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
} // namespace
