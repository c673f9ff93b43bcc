#pragma once

#include "db/DaoDatabase.h"

// Connections opened during its lifetime wait this long for another connection's lock; the default comes
// back at destruction.
class ScopedBusyTimeout {
public:
    explicit ScopedBusyTimeout(int ms) { CDaoDatabase::SetBusyTimeoutMs(ms); }
    ~ScopedBusyTimeout() { CDaoDatabase::SetBusyTimeoutMs(CDaoDatabase::DefaultBusyTimeoutMs); }
    ScopedBusyTimeout(const ScopedBusyTimeout&) = delete;
    ScopedBusyTimeout& operator=(const ScopedBusyTimeout&) = delete;
};
