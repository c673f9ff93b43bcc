#include "PollSchedule.h"

void CPollSchedule::Start(Clock::time_point now, Duration period)
{
    m_period = period;
    m_due = now + period;
}

void CPollSchedule::PollEnded(Clock::time_point now)
{
    if (m_due > now || m_period <= Duration::zero())
        return;
    m_due += m_period * ((now - m_due) / m_period + 1);
}
