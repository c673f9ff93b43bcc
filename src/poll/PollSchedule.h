#pragma once

#include <chrono>

// When the next poll is due. A period runs from the start of the latest poll; a period that ends while a
// poll is under way passes unused, so that the next poll comes at the first end of a period after it.
class CPollSchedule {
public:
    using Clock = std::chrono::steady_clock;
    using Duration = std::chrono::milliseconds;

    // A poll starts now: the next is due a period after.
    void PollStarted(Clock::time_point now, Duration period);
    // The next poll is due after delay from now, whatever the period (the first poll, a document made anew).
    void PollIn(Clock::time_point now, Duration delay);
    // A poll has ended: the periods that ended meanwhile are passed over.
    void PollEnded(Clock::time_point now);
    // Another period, from now on: the next poll is due that period after the latest poll's start, or now
    // when that has passed. A poll due after a delay stays as it is. True when the due time moved.
    bool SetPeriod(Clock::time_point now, Duration period);
    Clock::time_point Due() const { return m_due; }

private:
    Clock::time_point m_due;
    Clock::time_point m_latestStart;
    Duration m_period { 0 };
    // m_due is a period after m_latestStart, rather than a delay.
    bool m_periodic = false;
};
