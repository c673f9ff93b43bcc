/*
 * Checks a queue of jobs that run one after another on a worker's own thread and report back to
 * the thread of a context object. Reports arrive through that thread's event loop, so the tests
 * run the loop before they look for them. Plain variables written by a job are read only after a
 * report, a Wait or a Stop has put the job behind them; flags polled while a job runs are atomic.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QPointer>
#include <QTest>
#include <QThread>
#include <QTimer>

#include "Args.h"
#include "core/Worker.h"

namespace {
class Worker : public ::testing::Test {
protected:
    Args m_args { {} };
    QCoreApplication m_app { m_args.argc(), m_args.argv() };
};
} // namespace

TEST_F(Worker, jobsRunInOrderOnItsThread_andReportOnTheContextsThread)
{
    CWorker worker(QStringLiteral("test"));
    QObject context;
    std::vector<int> ran;
    std::vector<int> reported;
    bool offThread = true;
    for (int i = 0; i < 5; ++i) {
        // i is captured by value, because the job may run after the loop has moved on.
        worker.Post([&, i] {
            // Combined over the jobs, so a single one on the wrong thread leaves the flag false.
            offThread = offThread && worker.IsCurrentThread() && QThread::currentThread() != m_app.thread();
            ran.push_back(i);
            CWorker::Report(&context, [&, i] {
                EXPECT_EQ(QThread::currentThread(), m_app.thread());
                reported.push_back(i);
            });
        });
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return reported.size() == 5; }, 5000));
    EXPECT_TRUE(offThread);
    EXPECT_EQ(ran, (std::vector<int> { 0, 1, 2, 3, 4 }));
    EXPECT_EQ(reported, ran);
}

TEST_F(Worker, stop_endsTheJobUnderWayAtItsNextLook_dropsTheWaitingOnes_andDestroysItsObjectsThere)
{
    auto worker = std::make_unique<CWorker>(QStringLiteral("test"));
    std::atomic<bool> started { false };
    std::atomic<int> later { 0 };
    QPointer<QTimer> timer;
    std::atomic<bool> timerGoneOnThread { false };
    worker->Post([&] {
        // As a child of Home() the timer is destroyed with it, and the destroyed signal records on
        // which thread that happens.
        timer = new QTimer(worker->Home());
        timer->start(10);
        QObject::connect(timer, &QObject::destroyed, [&] { timerGoneOnThread = worker->IsCurrentThread(); });
    });
    // Runs until Stopping() turns true, which keeps the three jobs posted next waiting in the
    // queue.
    worker->Post([&] {
        started = true;
        while (!worker->Stopping())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    for (int i = 0; i < 3; ++i)
        worker->Post([&] { ++later; });
    // Stop has to find the job under way, not still waiting.
    ASSERT_TRUE(QTest::qWaitFor([&] { return started.load(); }, 5000));

    const auto before = std::chrono::steady_clock::now();
    worker->Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
    EXPECT_TRUE(worker->Stopping());
    EXPECT_EQ(later, 0);
    EXPECT_TRUE(timer.isNull());
    EXPECT_TRUE(timerGoneOnThread);

    // A job posted after Stop is dropped, and destroying the worker does not run it either.
    worker->Post([&] { ++later; });
    worker.reset();
    EXPECT_EQ(later, 0);
}

TEST_F(Worker, aReportToAContextThatWent_isDropped)
{
    CWorker worker(QStringLiteral("test"));
    auto context = std::make_unique<QObject>();
    std::atomic<bool> posted { false };
    bool reported = false;
    worker.Post([&, target = context.get()] {
        CWorker::Report(target, [&] { reported = true; });
        posted = true;
    });
    // Sleeps instead of using qWaitFor, which would run the event loop and deliver the report
    // while the context still exists.
    while (!posted)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    context.reset();
    QCoreApplication::processEvents();
    EXPECT_FALSE(reported);
}

TEST_F(Worker, aWorkerNeverGivenAJob_startsNoThreadAndStopsAtOnce)
{
    CWorker worker(QStringLiteral("test"));
    EXPECT_FALSE(worker.IsCurrentThread());
    worker.Stop();
    EXPECT_TRUE(worker.Stopping());
}

TEST_F(Worker, replace_dropsTheJobsNotStarted_butNotTheOneUnderWay)
{
    CWorker worker(QStringLiteral("test"));
    std::atomic<bool> started { false };
    std::atomic<bool> release { false };
    std::vector<int> ran;
    // Holds the thread until release is set, so the jobs handed over meanwhile are still in the
    // queue for Replace to drop.
    worker.Post([&] {
        started = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ran.push_back(0);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return started.load(); }, 5000));
    worker.Post([&] { ran.push_back(1); });
    // This drops job 1 and queues 2, the next call drops 2 and queues 3, and the Post after it
    // adds 4.
    worker.Replace([&] { ran.push_back(2); });
    worker.Replace([&] { ran.push_back(3); });
    worker.Post([&] { ran.push_back(4); });
    release = true;
    worker.Wait();
    EXPECT_EQ(ran, (std::vector<int> { 0, 3, 4 }));
}

TEST_F(Worker, wait_returnsOnceTheJobsHandedOverHaveRun_andTheWorkerTakesMoreAfter)
{
    CWorker worker(QStringLiteral("test"));
    // With nothing handed over yet, Wait has to return instead of blocking.
    worker.Wait();
    std::vector<int> ran;
    for (int i = 0; i < 3; ++i) {
        worker.Post([&ran, i] {
            // Slows the jobs down, so a Wait that returned too early would find ran incomplete.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ran.push_back(i);
        });
    }
    worker.Wait();
    EXPECT_EQ(ran, (std::vector<int> { 0, 1, 2 }));
    worker.Post([&ran] { ran.push_back(3); });
    worker.Wait();
    EXPECT_EQ(ran.size(), 4u);
    worker.Stop();
    // Waiting on a stopped worker must return as well.
    worker.Wait();
}
