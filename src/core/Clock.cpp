/*
 * Answers what time it is from a replaceable source, or from the system clock when none is set.
 * Readers copy the source under the mutex and call it unlocked, so it may call back in here.
 */
#include "Clock.h"

#include <ctime>
#include <mutex>

#include "DateTime.h"
#include "Instant.h"

namespace {
std::mutex g_mutex;
Clock::Source g_source;

DateTime SystemNow()
{
    const std::time_t t = std::time(nullptr);
    std::tm local {};
    localtime_r(&t, &local);
    // A leap second, 60, becomes 59, since DateTime takes 60 as invalid.
    return DateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
        local.tm_sec > 59 ? 59 : local.tm_sec);
}
} // namespace

namespace Clock {
DateTime Now()
{
    Source source;
    {
        std::lock_guard lock(g_mutex);
        source = g_source;
    }
    return source ? source() : SystemNow();
}

std::int64_t NowInstant()
{
    Source source;
    {
        std::lock_guard lock(g_mutex);
        source = g_source;
    }
    return source ? InstantOfLocal(source()) : std::int64_t(std::time(nullptr));
}

void SetSource(Source source)
{
    std::lock_guard lock(g_mutex);
    g_source = std::move(source);
}
} // namespace Clock
