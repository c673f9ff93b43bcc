#pragma once

#include <memory>

#include "core/DateTime.h"

// Sets "now" for its lifetime; the system clock comes back at destruction.
class ScopedClock {
public:
    explicit ScopedClock(const DateTime& now);
    ~ScopedClock();

    void Set(const DateTime& now) { *m_now = now; }

private:
    std::shared_ptr<DateTime> m_now;
};
