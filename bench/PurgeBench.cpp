#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>

#include "db/DaoDatabase.h"
#include "db/Schema.h"
#include "mainframe/PurgeRunner.h"

#include "BenchData.h"

namespace {
constexpr int kStations = 1000;
constexpr int kPages = 10000; // 10 million observations, ten minutes apart
// The oldest tenth: the first thousand pages.
const DateTime kBefore = DateTime(2026, 1, 1).AddDays(1000 * 600 / 86400.0);

// The file of ten million observations, filled once and kept in the cache folder between runs.
QString Source()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
        + QStringLiteral("/zephyrix-bench");
    QDir().mkpath(dir);
    const QString path = dir + QStringLiteral("/purge-10M.db");
    if (!QFile::exists(path))
        Fill(path, kStations, kPages);
    return path;
}

// A copy to purge, with the write-ahead log folded in so that both purges start from the same file.
QString Copy(const QString& source, const QString& name)
{
    const QString path = QFileInfo(source).dir().filePath(name);
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    QFile::copy(source, path);
    return path;
}

// The purge in the window: the event loop's longest stall while the purge runs on its thread, and its
// whole time beside the same DELETE in the sqlite3 tool on a copy of the same file.
void BM_PurgeOldestTenthOf10M(benchmark::State& state)
{
    const QString source = Source();
    for (auto _ : state) {
        state.PauseTiming();
        const QString tool = Copy(source, QStringLiteral("purge-tool.db"));
        const QString window = Copy(source, QStringLiteral("purge-window.db"));
        state.ResumeTiming();

        QElapsedTimer toolTime;
        toolTime.start();
        const QByteArray command
            = QStringLiteral("sqlite3 '%1' \"DELETE FROM Observations WHERE ObsTime < '%2'\"")
                  .arg(tool,
                      QString::fromLatin1(kBefore.FormatC(QStringLiteral("%Y-%m-%d %H:%M:%S")).toLatin1()))
                  .toLocal8Bit();
        if (std::system(command.constData()) != 0)
            state.SkipWithError("sqlite3 failed");
        const double toolMs = double(toolTime.nsecsElapsed()) / 1e6;

        QWidget frame;
        CPurgeRunner runner(&frame);
        QElapsedTimer purgeTime;
        purgeTime.start();
        runner.Start(window, kBefore);
        // A probe every millisecond: the longest time between two of them is the longest stall.
        QElapsedTimer sinceProbe;
        sinceProbe.start();
        double longestStall = 0;
        QTimer probe;
        probe.setInterval(1);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            longestStall = std::max(longestStall, double(sinceProbe.nsecsElapsed()) / 1e6);
            sinceProbe.restart();
        });
        probe.start();
        bool finished = false;
        QObject::connect(&runner, &CPurgeRunner::finished, [&] { finished = true; });
        while (!finished)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double purgeMs = double(purgeTime.nsecsElapsed()) / 1e6;

        state.counters["tool_ms"] = toolMs;
        state.counters["purge_ms"] = purgeMs;
        state.counters["ratio"] = purgeMs / toolMs;
        state.counters["longest_stall_ms"] = longestStall;
    }
}
BENCHMARK(BM_PurgeOldestTenthOf10M)->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace
