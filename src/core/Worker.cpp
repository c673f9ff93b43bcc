#include "Worker.h"

#include <QThread>

CWorker::CWorker(const QString& name)
    : m_name(name)
    , m_stopping(std::make_shared<std::atomic<bool>>(false))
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
    if (*m_stopping)
        return;
    if (!m_thread)
        Start();
    QMetaObject::invokeMethod(
        m_home,
        [stopping = m_stopping, job = std::move(job)] {
            if (!*stopping)
                job();
        },
        Qt::QueuedConnection);
}

bool CWorker::IsCurrentThread() const
{
    return m_thread && QThread::currentThread() == m_thread;
}

void CWorker::Stop()
{
    *m_stopping = true;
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
        m_home = nullptr;
    }
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
}
