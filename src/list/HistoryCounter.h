#pragma once

#include <cstdint>
#include <functional>

#include <QString>

#include "core/Worker.h"

// Counts a station's readings on a worker of its own, over a read-only connection of its own, since a
// walk of a long history's index takes longer than a turn of the event loop may. One count at a time: a
// request replaces one that has not started. The worker ends with the object, after the count under way.
class CHistoryCounter {
public:
    // done runs in receiver's thread with the ticket of the request and its count, -1 when it failed; the
    // receiver outlives the counter.
    using Done = std::function<void(std::uint64_t ticket, std::int64_t count)>;

    CHistoryCounter(QObject* receiver, Done done);

    // The ticket that the count comes back with.
    std::uint64_t Request(const QString& path, const QString& station);

private:
    QObject* m_receiver;
    Done m_done;
    std::uint64_t m_tickets = 0;
    CWorker m_worker;
};
