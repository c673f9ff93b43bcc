/*
 * Installs a clock source that shares ownership of m_now, so Set takes effect immediately.
 */
#include "ScopedClock.h"

#include "core/Clock.h"

ScopedClock::ScopedClock(const DateTime& now)
    : m_now(std::make_shared<DateTime>(now))
{
    Clock::SetSource([now = m_now] { return *now; });
}

ScopedClock::~ScopedClock()
{
    Clock::SetSource({});
}
