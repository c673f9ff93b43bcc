#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

#include <QMetaObject>
#include <QObject>
#include <QString>

class QThread;

// The one way the program works in the background: a thread of its own with an event loop, which runs
// the jobs handed to it one at a time, in order. Jobs report to a context object on the owner's side with
// Report(), a queued call that Qt drops once the context has gone. Whoever owns the worker owns how it
// ends: Stop() (and the destructor) asks the job under way to end at its next look at Stopping(), drops the
// jobs not started, destroys what lives on the thread there, and waits for the thread.
class CWorker {
public:
    explicit CWorker(const QString& name);
    ~CWorker();
    CWorker(const CWorker&) = delete;
    CWorker& operator=(const CWorker&) = delete;

    // Runs job on the worker's thread after the jobs handed over before it; the thread starts with the
    // first job. Nothing runs once the worker is stopping.
    void Post(std::function<void()> job);
    // The object that lives on the worker's thread: the parent of a job's timers and objects, which go
    // with the worker on its thread.
    QObject* Home() const { return m_home; }
    // True from the moment the owner stops the worker.
    const std::atomic<bool>& Stopping() const { return *m_stopping; }
    // True on the worker's own thread.
    bool IsCurrentThread() const;
    void Stop();

    // Runs f on context's thread after what is queued there already, unless context has gone by then.
    template <class F> static void Report(QObject* context, F&& f)
    {
        QMetaObject::invokeMethod(context, std::forward<F>(f), Qt::QueuedConnection);
    }

private:
    void Start();

    QString m_name;
    // Shared with the jobs' wrappers, which may still sit in the thread's queue as the worker goes.
    std::shared_ptr<std::atomic<bool>> m_stopping;
    QThread* m_thread = nullptr;
    QObject* m_home = nullptr;
};
