/*
 * Checks that progress reports are thinned out: the first passes straight through, later ones
 * within the interval collapse to the latest, and a reset discards the one waiting. The fixture
 * supplies the Qt application whose event loop the delayed reports need, and a callback that
 * records what was shown.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QTest>

#include "Args.h"
#include "core/ProgressPace.h"

using namespace std::chrono_literals;

namespace {
using Shown = std::vector<std::pair<long long, long long>>;

class ProgressPace : public ::testing::Test {
protected:
    // Declared before m_app, which goes on using argc and argv for its whole life.
    Args m_args { {} };
    QCoreApplication m_app { m_args.argc(), m_args.argv() };
    Shown m_shown;
    CProgressPace::Show m_show
        = [this](long long done, long long total) { m_shown.emplace_back(done, total); };
};
} // namespace

TEST_F(ProgressPace, theFirstReportShowsAtOnce_andABurstAfterItShowsOnlyItsLatest_afterTheInterval)
{
    CProgressPace pace(20ms, m_show);
    pace.Report(0, 100);
    EXPECT_EQ(m_shown, (Shown { { 0, 100 } }));
    for (long long done = 1; done <= 50; ++done)
        pace.Report(done, 100);
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_shown.size() == 2; }, 5000));
    EXPECT_EQ(m_shown.back(), std::make_pair(50LL, 100LL));
    // Three more intervals pass, so that a stray third report would have time to appear.
    QTest::qWait(60);
    EXPECT_EQ(m_shown.size(), 2u);
}

TEST_F(ProgressPace, aReportWithinTheInterval_waits_andReset_dropsIt)
{
    // A minute cannot run out during the test, so { 5, 10 } stays pending until Reset drops it.
    CProgressPace pace(1min, m_show);
    pace.Report(0, 10);
    pace.Report(5, 10);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_shown, (Shown { { 0, 10 } }));
    pace.Reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(m_shown.size(), 1u);
    // After a reset the next report shows at once, like a first one.
    pace.Report(7, 10);
    EXPECT_EQ(m_shown, (Shown { { 0, 10 }, { 7, 10 } }));
}
