/*
 * Keeps a regular due time and an optional asked one, of which Due gives the earlier; callers pass
 * in the current time.
 */
#include "PollSchedule.h"

#include <algorithm>

void CPollSchedule::PollStarted(Clock::time_point now, Duration period)
{
    // Any start answers the pending ask; left set, it would keep Due in the past.
    m_asked.reset();
    m_latestStart = now;
    m_period = period;
    m_due = now + period;
    m_periodic = true;
}

void CPollSchedule::PollIn(Clock::time_point now, Duration delay)
{
    m_period = delay;
    m_due = now + delay;
    m_periodic = false;
}

void CPollSchedule::PollEnded(Clock::time_point now)
{
    // A zero period would divide by zero below.
    if (m_due > now || m_period <= Duration::zero())
        return;
    // Due at 60 s with a 60 s period, a poll ending at 130 s moves on 70 / 60 + 1 = 2 periods, to
    // 180 s.
    m_due += m_period * ((now - m_due) / m_period + 1);
}

bool CPollSchedule::SetPeriod(Clock::time_point now, Duration period)
{
    if (!m_periodic || period == m_period)
        return false;
    m_period = period;
    const Clock::time_point due = m_latestStart + period;
    m_due = due > now ? due : now;
    return true;
}

void CPollSchedule::FetchStarted(Clock::time_point now)
{
    m_latestFetch = now;
}

void CPollSchedule::Ask(Clock::time_point now, Duration gap)
{
    // A repeated ask must not push the first one back.
    if (m_asked)
        return;
    m_asked = m_latestFetch ? std::max(now, *m_latestFetch + gap) : now;
}

CPollSchedule::Clock::time_point CPollSchedule::Due() const
{
    return m_asked ? std::min(m_due, *m_asked) : m_due;
}
