#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

#include <QElapsedTimer>
#include <QTimer>

// Passes on a job's progress reports at most once an interval, on the owner's thread, so that a bar is
// repainted a few times a second however often the job tells its progress. A report that comes sooner
// waits for the interval's end, a newer one replacing it meanwhile; the latest always comes through. The
// pace is kept here rather than by the job, which may stop for long right after a report it held back.
class CProgressPace {
public:
    using Show = std::function<void(long long done, long long total)>;

    CProgressPace(std::chrono::milliseconds interval, Show show);

    void Report(long long done, long long total);
    // Drops the report that waits; the next one is shown at once.
    void Reset();

private:
    void ShowWaiting();

    const std::chrono::milliseconds m_interval;
    Show m_show;
    QElapsedTimer m_sinceShown;
    QTimer m_timer;
    std::optional<std::pair<long long, long long>> m_waiting;
};
