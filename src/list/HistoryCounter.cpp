/*
 * Hands one pending job from the caller's thread to a worker through a mutex and a condition
 * variable, and posts the finished count back through the receiver's event loop.
 */
#include "HistoryCounter.h"

#include <utility>

#include <QMetaObject>
#include <QObject>

#include "db/DaoDatabase.h"
#include "db/DaoException.h"
#include "db/HistoryPages.h"

// The thread starts during construction, so the header declares m_thread last: Run already uses
// the mutex, the condition variable and the job.
CHistoryCounter::CHistoryCounter(QObject* receiver, Done done)
    : m_receiver(receiver)
    , m_done(std::move(done))
    , m_thread([this] { Run(); })
{ }

CHistoryCounter::~CHistoryCounter()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

std::uint64_t CHistoryCounter::Request(const QString& path, const QString& station)
{
    std::uint64_t ticket = 0;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        ticket = ++m_tickets;
        m_job = Job { ticket, path, station };
    }
    m_wake.notify_one();
    return ticket;
}

void CHistoryCounter::Run()
{
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || m_job.has_value(); });
            if (m_stop)
                return;
            job = std::move(*m_job);
            m_job.reset();
        }
        // The lock is released before the count begins, so Request does not wait for the database.
        std::int64_t count = -1;
        try {
            CDaoDatabase db;
            db.OpenReadOnly(job.path);
            count = CHistoryPages(db, job.station).Count();
        } catch (const CDaoException&) {
            count = -1;
        }
        // The lambda carries its own copy of m_done, since it may run after the counter is gone.
        QMetaObject::invokeMethod(
                m_receiver, [done = m_done, ticket = job.ticket, count] { done(ticket, count); },
                Qt::QueuedConnection);
    }
}
