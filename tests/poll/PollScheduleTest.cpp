/*
 * Drives a CPollSchedule by hand, without timers: a test tells it when a poll starts, ends, is
 * asked for or gets a new period, and then reads Due(). Moments are written as offsets from one
 * fixed start, so the expected values are plain durations. The calls follow the course of a poll:
 * PollStarted, then FetchStarted where the feed was fetched, then PollEnded. Where a table of
 * cases is walked, each case gets a schedule of its own, so nothing carries over.
 */
#include <vector>

#include <gtest/gtest.h>

#include "poll/PollSchedule.h"

namespace {
using std::chrono::milliseconds;
using std::chrono::seconds;

// A value-initialised time_point is the clock's epoch. The checks compare differences from it, so
// the results don't depend on when they run.
const CPollSchedule::Clock::time_point kStart {};
} // namespace

TEST(PollSchedule, nextPollIsAPeriodAfterTheLatestStart_andAPeriodThatEndsDuringAPollPassesUnused)
{
    struct Case {
        const char* what;
        milliseconds pollLasts;
        milliseconds nextAfterStart;
    };
    // Due times stay on the grid laid by the start: a poll of 750 s runs past the ends at 300 and
    // 600, so the next comes at 900, not 300 s after its end. An end that meets the poll's own end
    // counts as passed, so 300 s gives 600.
    const Case cases[] = {
        { "a poll shorter than the period", seconds(4), seconds(300) },
        { "a poll that ends just before the period", seconds(299), seconds(300) },
        { "a poll that ends as the period does", seconds(300), seconds(600) },
        { "a poll longer than one period", seconds(301), seconds(600) },
        { "a poll longer than two periods", seconds(750), seconds(900) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPollSchedule schedule;
        schedule.PollStarted(kStart, seconds(300));
        schedule.PollEnded(kStart + c.pollLasts);
        EXPECT_EQ(schedule.Due() - kStart, c.nextAfterStart);
    }
}

TEST(PollSchedule, theFirstPollAfterHalfASecond_comesAtTheFirstHalfSecondAfterAPollUnderWay)
{
    CPollSchedule schedule;
    schedule.PollIn(kStart, milliseconds(500));
    EXPECT_EQ(schedule.Due() - kStart, milliseconds(500));
    // The due time moves on in steps of the delay: 500 and 1,000 ms have passed at 1,200, so 1,500
    // is next.
    schedule.PollEnded(kStart + milliseconds(1200));
    EXPECT_EQ(schedule.Due() - kStart, milliseconds(1500));
}

TEST(PollSchedule, newPeriod_countsFromTheLatestPollsStart_orPollsAtOnceWhenThatHasPassed)
{
    struct Case {
        const char* what;
        seconds changedAfterStart;
        seconds period;
        seconds nextAfterStart;
    };
    // The due time is the latest start plus the new period, but not before the moment of the
    // change: 30 s set at 100 s gives 100, while 1,000 s set at 100 s gives 1,000.
    const Case cases[] = {
        { "a shorter period that ends later", seconds(10), seconds(30), seconds(30) },
        { "a shorter period that has ended", seconds(100), seconds(30), seconds(100) },
        { "a shorter period that ends now", seconds(30), seconds(30), seconds(30) },
        { "a longer period", seconds(100), seconds(1000), seconds(1000) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPollSchedule schedule;
        schedule.PollStarted(kStart, seconds(300));
        schedule.PollEnded(kStart + seconds(2));
        // The answer is true because a period is running and another one is set, even where both
        // lead to a poll at once.
        EXPECT_TRUE(schedule.SetPeriod(kStart + c.changedAfterStart, c.period));
        EXPECT_EQ(schedule.Due() - kStart, c.nextAfterStart);
        // The period after the next poll is the new one.
        schedule.PollStarted(schedule.Due(), c.period);
        EXPECT_EQ(schedule.Due() - kStart, c.nextAfterStart + c.period);
    }
}

TEST(PollSchedule, samePeriodOrAPollDueAfterADelay_keepsTheDueTime)
{
    CPollSchedule periodic;
    periodic.PollStarted(kStart, seconds(300));
    EXPECT_FALSE(periodic.SetPeriod(kStart + seconds(100), seconds(300)));
    EXPECT_EQ(periodic.Due() - kStart, seconds(300));

    // Neither the first poll nor one moved by a new document waits for a period.
    for (const bool pollBefore : { false, true }) {
        SCOPED_TRACE(pollBefore);
        CPollSchedule schedule;
        if (pollBefore)
            schedule.PollStarted(kStart, seconds(300));
        // This puts the poll at 10.5 s. The 30 s period set at the same moment has nothing to
        // move, so SetPeriod answers false.
        schedule.PollIn(kStart + seconds(10), milliseconds(500));
        EXPECT_FALSE(schedule.SetPeriod(kStart + seconds(10), seconds(30)));
        EXPECT_EQ(schedule.Due() - kStart, seconds(10) + milliseconds(500));
    }
}

TEST(PollSchedule, pollAskedForWithinTheGapAfterAFetch_comesOnceWhenTheGapIsOver_otherwiseAtOnce)
{
    struct Case {
        const char* what;
        bool fetched;
        std::vector<seconds> asksAfterStart;
        seconds dueAfterStart;
    };
    // After a fetch at the start, asks at 1, 10 and 29 s all lead to 30 s, and an ask at 30 s or
    // later is due when it is made.
    const Case cases[] = {
        { "an ask before any fetch", false, { seconds(1) }, seconds(1) },
        { "an ask after a poll that was refused the feed", false, { seconds(10) }, seconds(10) },
        { "an ask within the gap", true, { seconds(10) }, seconds(30) },
        { "many asks within the gap", true, { seconds(1), seconds(10), seconds(29) }, seconds(30) },
        { "an ask as the gap ends", true, { seconds(30) }, seconds(30) },
        { "an ask after the gap", true, { seconds(200) }, seconds(200) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPollSchedule schedule;
        schedule.PollStarted(kStart, seconds(300));
        // FetchStarted opens the gap and PollStarted alone does not, so a poll that got no feed
        // can be asked for again at once.
        if (c.fetched)
            schedule.FetchStarted(kStart);
        schedule.PollEnded(kStart + seconds(1));
        for (const seconds ask : c.asksAfterStart)
            schedule.Ask(kStart + ask, CPollSchedule::AskedGap);
        EXPECT_TRUE(schedule.Asked());
        EXPECT_EQ(schedule.Due() - kStart, c.dueAfterStart);
        // The poll asked for is the poll of its time: the next comes a period after it, asked for by nobody.
        schedule.PollStarted(schedule.Due(), seconds(300));
        EXPECT_FALSE(schedule.Asked());
        EXPECT_EQ(schedule.Due() - kStart, c.dueAfterStart + seconds(300));
    }

    // A period that ends before the gap does brings the poll asked for with it.
    CPollSchedule schedule;
    schedule.PollStarted(kStart, seconds(30));
    schedule.FetchStarted(kStart + seconds(2));
    // The gap after the fetch at 2 s would end at 32 s, but the period ends at 30 s, and the
    // earlier of the two wins.
    schedule.Ask(kStart + seconds(10), CPollSchedule::AskedGap);
    EXPECT_EQ(schedule.Due() - kStart, seconds(30));
    EXPECT_TRUE(schedule.Asked());
}
