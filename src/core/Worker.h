#pragma once

#include <atomic>
#include <cstdint>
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
// jobs not started, destroys what lives on the thread there, and waits for the thread. Its event loop, as
// any, needs the application object.
class CWorker {
public:
    explicit CWorker(const QString& name);
    ~CWorker();
    CWorker(const CWorker&) = delete;
    CWorker& operator=(const CWorker&) = delete;

    // Runs job on the worker's thread after the jobs handed over before it; the thread starts with the
    // first job. Nothing runs once the worker is stopping.
    void Post(std::function<void()> job);
    // As Post, but the jobs handed over before it that have not started are dropped: the newest request
    // replaces those still waiting.
    void Replace(std::function<void()> job);
    // Blocks until the jobs handed over so far have run or been dropped; never from one of the worker's
    // own jobs.
    void Wait();
    // The object that lives on the worker's thread: the parent of a job's timers and objects, which go
    // with the worker on its thread.
    QObject* Home() const { return m_home; }
    // True from the moment the owner stops the worker.
    const std::atomic<bool>& Stopping() const { return m_shared->stopping; }
    // True on the worker's own thread.
    bool IsCurrentThread() const;
    void Stop();

    // Runs f on context's thread after what is queued there already, unless context has gone by then.
    template <class F> static void Report(QObject* context, F&& f)
    {
        QMetaObject::invokeMethod(context, std::forward<F>(f), Qt::QueuedConnection);
    }

private:
    // What the jobs' wrappers look at as they come up, also those still queued as the worker goes.
    struct Shared {
        std::atomic<bool> stopping { false };
        // The number of the first job handed over that may still run; those before it were replaced.
        std::atomic<std::uint64_t> firstToRun { 0 };
    };

    void Start();

    QString m_name;
    std::shared_ptr<Shared> m_shared;
    std::uint64_t m_posted = 0; // the jobs handed over, on the owner's thread
    QThread* m_thread = nullptr;
    QObject* m_home = nullptr;
};
