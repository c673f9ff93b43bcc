/*
 * Checks that process signals reach Qt code from the event loop and not from inside the handler.
 * The fixture first puts its own handler in place of the process's handlers, so g_lastSeen tells
 * whether a signal went past the watcher to the handler before it. Watchers are created inside the
 * tests, after that step, and are gone again before the fixture restores the saved handlers.
 */
#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <vector>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include "Args.h"
#include "core/SignalWatcher.h"

namespace {
volatile std::sig_atomic_t g_lastSeen = 0;

void Remember(int signalNumber)
{
    g_lastSeen = signalNumber;
}

// The numbers the spy has seen, in order, once it has seen count of them within the bound.
std::vector<int> Delivered(QSignalSpy& spy, qsizetype count)
{
    // Runs the loop for up to five seconds. On a timeout the failure is recorded and the numbers
    // seen so far are still returned.
    EXPECT_TRUE(QTest::qWaitFor([&] { return spy.count() >= count; }, 5000));
    std::vector<int> numbers;
    for (const QList<QVariant>& arguments : spy)
        numbers.push_back(arguments.value(0).toInt());
    return numbers;
}
} // namespace

class SignalWatcher : public testing::Test {
protected:
    void SetUp() override
    {
        // A handler of the test's own stands for whatever the process had before the watcher.
        struct sigaction action { };
        action.sa_handler = Remember;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < CSignalWatcher::Watched.size(); ++i)
            sigaction(CSignalWatcher::Watched[i], &action, &m_saved[i]);
        // The variable is global, so a value left by an earlier test has to be cleared.
        g_lastSeen = 0;
    }
    void TearDown() override
    {
        for (std::size_t i = 0; i < CSignalWatcher::Watched.size(); ++i)
            sigaction(CSignalWatcher::Watched[i], &m_saved[i], nullptr);
    }

    // Declared before m_app, since QCoreApplication refers to argc and argv for its whole life.
    Args m_args { {} };
    QCoreApplication m_app { m_args.argc(), m_args.argv() };
    std::array<struct sigaction, CSignalWatcher::Watched.size()> m_saved {};
};

TEST_F(SignalWatcher, raisedSignal_arrivesAsItsNumberOnTheOwnersLoop)
{
    for (const int number : CSignalWatcher::Watched) {
        SCOPED_TRACE(number);
        CSignalWatcher watcher;
        ASSERT_TRUE(watcher.IsWatching());
        QSignalSpy spy(&watcher, &CSignalWatcher::signalled);
        std::raise(number);
        // Nothing arrives from inside the handler: only the loop delivers.
        EXPECT_EQ(spy.count(), 0);
        EXPECT_EQ(Delivered(spy, 1), std::vector<int> { number });
        EXPECT_EQ(g_lastSeen, 0);
    }
}

TEST_F(SignalWatcher, signalsRaisedBeforeTheLoopRuns_allArriveInOrder)
{
    CSignalWatcher watcher;
    QSignalSpy spy(&watcher, &CSignalWatcher::signalled);
    std::raise(SIGTERM);
    std::raise(SIGHUP);
    // raise() returns after the handler has run, so this second SIGTERM is a delivery of its own
    // and must not be merged with the first.
    std::raise(SIGTERM);
    EXPECT_EQ(Delivered(spy, 3), (std::vector<int> { SIGTERM, SIGHUP, SIGTERM }));
}

TEST_F(SignalWatcher, whenItGoes_thePreviousHandlersComeBack)
{
    {
        CSignalWatcher watcher;
        ASSERT_TRUE(watcher.IsWatching());
    }
    for (const int number : CSignalWatcher::Watched) {
        SCOPED_TRACE(number);
        g_lastSeen = 0;
        std::raise(number);
        EXPECT_EQ(g_lastSeen, number);
    }
}

TEST_F(SignalWatcher, secondWatcher_holdsNothingAndLeavesTheFirstInCharge)
{
    CSignalWatcher first;
    QSignalSpy spy(&first, &CSignalWatcher::signalled);
    {
        // If this watcher restored handlers on its way out, the SIGHUP below would reach Remember
        // and set g_lastSeen.
        CSignalWatcher second;
        EXPECT_FALSE(second.IsWatching());
    }
    std::raise(SIGHUP);
    EXPECT_EQ(Delivered(spy, 1), std::vector<int> { SIGHUP });
    EXPECT_EQ(g_lastSeen, 0);
}

TEST_F(SignalWatcher, signalIgnoredAtTheStart_staysIgnored)
{
    // Set before the watcher is built, which must then leave SIGHUP ignored; TearDown still
    // restores what SetUp saved.
    std::signal(SIGHUP, SIG_IGN);
    CSignalWatcher watcher;
    QSignalSpy spy(&watcher, &CSignalWatcher::signalled);
    std::raise(SIGHUP);
    std::raise(SIGTERM);
    // Both numbers would be in the pipe together, in the order raised.
    EXPECT_EQ(Delivered(spy, 1), std::vector<int> { SIGTERM });
}
