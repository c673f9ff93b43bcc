#pragma once

#include <chrono>
#include <optional>

// When the next poll is due. A period runs from the start of the latest poll; a period that ends while a
// poll is under way passes unused, so that the next poll comes at the first end of a period after it.
// A poll asked for out of turn (the Poll button, the bus) comes at once, unless a fetch started less than
// the asked gap ago: then it comes when the gap is over, and the asks until then add no other poll.
class CPollSchedule {
public:
    using Clock = std::chrono::steady_clock;
    using Duration = std::chrono::milliseconds;

    // Whoever may call for a poll must not make the program fetch the feed without pause.
    static constexpr Duration AskedGap = std::chrono::seconds(30);

    // A poll starts now, asked for or not: the next is due a period after.
    void PollStarted(Clock::time_point now, Duration period);
    // The poll that started takes the feed now.
    void FetchStarted(Clock::time_point now);
    // A poll is asked for now: due at once, or gap after the latest fetch's start.
    void Ask(Clock::time_point now, Duration gap);
    // The poll due is one that was asked for.
    bool Asked() const { return m_asked.has_value(); }
    // The next poll is due after delay from now, whatever the period (the first poll, a document made anew).
    void PollIn(Clock::time_point now, Duration delay);
    // A poll has ended: the periods that ended meanwhile are passed over.
    void PollEnded(Clock::time_point now);
    // Another period, from now on: the next poll is due that period after the latest poll's start, or now
    // when that has passed. A poll due after a delay stays as it is. True when the due time moved.
    bool SetPeriod(Clock::time_point now, Duration period);
    Clock::time_point Due() const;

private:
    Clock::time_point m_due;
    Clock::time_point m_latestStart;
    std::optional<Clock::time_point> m_latestFetch;
    // When the poll asked for may start.
    std::optional<Clock::time_point> m_asked;
    Duration m_period { 0 };
    // m_due is a period after m_latestStart, rather than a delay.
    bool m_periodic = false;
};
