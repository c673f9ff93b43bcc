/*
 * Counts a station's history away from the calling thread: each request hands the worker a job
 * that opens the database, counts, and reports the result with its ticket.
 */
#include "HistoryCounter.h"

#include <utility>

#include <QObject>

#include "db/DaoDatabase.h"
#include "db/DaoException.h"
#include "db/HistoryPages.h"

CHistoryCounter::CHistoryCounter(QObject* receiver, Done done)
    : m_receiver(receiver)
    , m_done(std::move(done))
    , m_worker(QStringLiteral("history count"))
{ }

std::uint64_t CHistoryCounter::Request(const QString& path, const QString& station)
{
    // Each ticket is one higher than the last, starting at 1, so the receiver can tell an outdated
    // count.
    const std::uint64_t ticket = ++m_tickets;
    // The job holds copies of what it needs, so that it touches nothing of the counter's.
    m_worker.Replace([receiver = m_receiver, done = m_done, ticket, path, station] {
        std::int64_t count = -1;
        try {
            CDaoDatabase db;
            db.OpenReadOnly(path);
            count = CHistoryPages(db, station).Count();
        } catch (const CDaoException&) {
            count = -1;
        }
        CWorker::Report(receiver, [done, ticket, count] { done(ticket, count); });
    });
    return ticket;
}
