#include <benchmark/benchmark.h>

#include <algorithm>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QProcess>
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>

#include "mainframe/PurgeRunner.h"

#include "BenchData.h"
#include "core/Instant.h"

namespace {
constexpr int kStations = 1000;
constexpr int kPages = 10000; // 10 million observations, ten minutes apart
// The oldest tenth: the first thousand pages.
const DateTime kBefore = DateTime(2026, 1, 1).AddDays(1000 * 600 / 86400.0);

QString Source()
{
    return CachedDatabase(QStringLiteral("zephyrix-bench-purge-10m-instants.db"),
        [](CDaoDatabase& db) { AddPagesOfObservations(db, kStations, kPages); });
}

// A copy to purge; the source has no log beside it, so that both purges start from the same file.
QString Copy(const QString& source, const QString& name)
{
    const QString path = QFileInfo(source).dir().filePath(name);
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    QFile::copy(source, path);
    return path;
}

// The event loop's longest stall while runner purges, and when it came after purgeTime started: a probe
// every millisecond, the longest time between two of them.
struct Stall {
    double longestMs = 0;
    double atMs = 0;
};

Stall RunUntilFinished(CPurgeRunner& runner, const QElapsedTimer& purgeTime)
{
    Stall stall;
    QElapsedTimer sinceProbe;
    sinceProbe.start();
    QTimer probe;
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const double ms = double(sinceProbe.nsecsElapsed()) / 1e6;
        if (ms > stall.longestMs) {
            stall.longestMs = ms;
            stall.atMs = double(purgeTime.nsecsElapsed()) / 1e6;
        }
        sinceProbe.restart();
    });
    probe.start();
    bool finished = false;
    QObject::connect(&runner, &CPurgeRunner::finished, [&] { finished = true; });
    while (!finished)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return stall;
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
        const QString sql
            = QStringLiteral("DELETE FROM Observations WHERE ObsTimeUtc < %1").arg(InstantOfLocal(kBefore));
        if (QProcess::execute(QStringLiteral("sqlite3"), { tool, sql }) != 0)
            state.SkipWithError("sqlite3 failed");
        const double toolMs = double(toolTime.nsecsElapsed()) / 1e6;

        QWidget frame;
        CPurgeRunner runner(&frame);
        QElapsedTimer purgeTime;
        purgeTime.start();
        runner.Start(window, kBefore);
        const Stall stall = RunUntilFinished(runner, purgeTime);
        const double purgeMs = double(purgeTime.nsecsElapsed()) / 1e6;

        state.counters["tool_ms"] = toolMs;
        state.counters["purge_ms"] = purgeMs;
        state.counters["ratio"] = purgeMs / toolMs;
        state.counters["longest_stall_ms"] = stall.longestMs;
    }
}
BENCHMARK(BM_PurgeOldestTenthOf10M)->Unit(benchmark::kMillisecond)->Iterations(1);

// Counts the resizes of the watched window: each one of a shown window waits on the window manager.
class ResizeCount : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        resizes += event->type() == QEvent::Resize ? 1 : 0;
        return false;
    }
    int resizes = 0;
};

// The whole of three million observations purged under a shown window: the longest stall of its event
// loop and when it came, and how often the progress dialog changed its size meanwhile.
void BM_PurgeAllOf3MUnderAShownWindow(benchmark::State& state)
{
    const QString source = CachedDatabase(QStringLiteral("zephyrix-bench-purge-3m-instants.db"),
        [](CDaoDatabase& db) { AddPagesOfObservations(db, kStations, 3000); });
    for (auto _ : state) {
        state.PauseTiming();
        const QString path = Copy(source, QStringLiteral("purge-all.db"));
        QWidget frame;
        frame.resize(800, 600);
        frame.show();
        QCoreApplication::processEvents();
        CPurgeRunner runner(&frame);
        state.ResumeTiming();

        QElapsedTimer purgeTime;
        purgeTime.start();
        runner.Start(path, DateTime(2027, 1, 1));
        ResizeCount count;
        runner.ProgressDialog()->installEventFilter(&count);
        const Stall stall = RunUntilFinished(runner, purgeTime);

        state.counters["longest_stall_ms"] = stall.longestMs;
        state.counters["stall_at_ms"] = stall.atMs;
        state.counters["purge_ms"] = double(purgeTime.nsecsElapsed()) / 1e6;
        state.counters["progress_resizes"] = count.resizes;
    }
}
BENCHMARK(BM_PurgeAllOf3MUnderAShownWindow)->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace
