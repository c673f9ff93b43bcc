#pragma once

#include <chrono>

// When the next poll is due. A period runs from the start of the latest poll; a period that ends while a
// poll is under way passes unused, so that the next poll comes at the first end of a period after it.
class CPollSchedule {
public:
    using Clock = std::chrono::steady_clock;
    using Duration = std::chrono::milliseconds;

    // The next poll is due after period from now (the first poll, or a poll that has just started).
    void Start(Clock::time_point now, Duration period);
    // A poll has ended: the periods that ended meanwhile are passed over.
    void PollEnded(Clock::time_point now);
    Clock::time_point Due() const { return m_due; }

private:
    Clock::time_point m_due;
    Duration m_period { 0 };
};
