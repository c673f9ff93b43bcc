#include <gtest/gtest.h>

#include "poll/PollSchedule.h"

namespace {
using std::chrono::milliseconds;
using std::chrono::seconds;

const CPollSchedule::Clock::time_point kStart {};
} // namespace

TEST(PollSchedule, nextPollIsAPeriodAfterTheLatestStart_andAPeriodThatEndsDuringAPollPassesUnused)
{
    struct Case {
        const char* what;
        milliseconds pollLasts;
        milliseconds nextAfterStart;
    };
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
        schedule.Start(kStart, seconds(300));
        schedule.PollEnded(kStart + c.pollLasts);
        EXPECT_EQ(schedule.Due() - kStart, c.nextAfterStart);
    }
}

TEST(PollSchedule, theFirstPollAfterHalfASecond_comesAtTheFirstHalfSecondAfterAPollUnderWay)
{
    CPollSchedule schedule;
    schedule.Start(kStart, milliseconds(500));
    EXPECT_EQ(schedule.Due() - kStart, milliseconds(500));
    schedule.PollEnded(kStart + milliseconds(1200));
    EXPECT_EQ(schedule.Due() - kStart, milliseconds(1500));
}
