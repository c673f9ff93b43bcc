/*
 * The newest report sits in m_waiting until ShowWaiting hands it on, called either straight from
 * Report or by the single-shot timer.
 */
#include "ProgressPace.h"

CProgressPace::CProgressPace(std::chrono::milliseconds interval, Show show)
    : m_interval(interval)
    , m_show(std::move(show))
{
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { ShowWaiting(); });
}

void CProgressPace::Report(long long done, long long total)
{
    m_waiting = { done, total };
    if (m_timer.isActive())
        return;
    // Nothing shown yet counts as a full interval gone. With an interval of 100 ms and 30 ms
    // elapsed, the timer gets 70.
    const std::chrono::milliseconds since(
        m_sinceShown.isValid() ? m_sinceShown.elapsed() : m_interval.count());
    if (since >= m_interval)
        ShowWaiting();
    else
        m_timer.start(m_interval - since);
}

void CProgressPace::Reset()
{
    m_timer.stop();
    m_waiting.reset();
    m_sinceShown.invalidate();
}

void CProgressPace::ShowWaiting()
{
    if (!m_waiting)
        return;
    const auto [done, total] = *m_waiting;
    m_waiting.reset();
    m_sinceShown.start();
    m_show(done, total);
}
