/*
 * Runs jobs as queued calls to a home object moved to the thread, so the thread's event loop gives
 * the order. A job carries its number and a reference to the shared state, and looks at both the
 * stop flag and the first number allowed when its turn comes. The first Post() starts the thread.
 */
#include "Worker.h"

#include <semaphore>

#include <QThread>

CWorker::CWorker(const QString& name)
    : m_name(name)
    , m_shared(std::make_shared<Shared>())
    , m_home(new QObject)
{ }

CWorker::~CWorker()
{
    Stop();
}

void CWorker::Start()
{
    m_thread = new QThread;
    m_thread->setObjectName(m_name);
    m_home->moveToThread(m_thread);
    m_thread->start();
}

void CWorker::Post(std::function<void()> job)
{
    if (m_shared->stopping)
        return;
    if (!m_thread)
        Start();
    QMetaObject::invokeMethod(
        m_home,
        [shared = m_shared, number = ++m_posted, job = std::move(job)] {
            if (!shared->stopping && number >= shared->firstToRun)
                job();
        },
        Qt::QueuedConnection);
}

void CWorker::Replace(std::function<void()> job)
{
    // With 5 jobs posted, firstToRun becomes 6 and Post() numbers this job 6; a waiting job 4
    // finds 4 < 6 and does nothing.
    m_shared->firstToRun = m_posted + 1;
    Post(std::move(job));
}

void CWorker::Wait()
{
    if (!m_thread)
        return;
    // Behind the jobs handed over so far, whatever becomes of them.
    std::binary_semaphore reached(0);
    QMetaObject::invokeMethod(
        m_home, [&reached] { reached.release(); }, Qt::QueuedConnection);
    reached.acquire();
}

bool CWorker::IsCurrentThread() const
{
    return m_thread && QThread::currentThread() == m_thread;
}

void CWorker::Stop()
{
    m_shared->stopping = true;
    if (!m_thread) {
        delete m_home;
        m_home = nullptr;
        return;
    }
    if (m_home) {
        // Behind the job under way: what lives on the thread goes there, with its timers, then the loop ends.
        QObject* home = m_home;
        QThread* thread = m_thread;
        QMetaObject::invokeMethod(
            home,
            [home, thread] {
                delete home;
                thread->quit();
            },
            Qt::QueuedConnection);
        // The queued call owns the object from here, and a second Stop() finds neither thread nor
        // home to end.
        m_home = nullptr;
    }
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
}
