#pragma once

#include <array>
#include <atomic>
#include <csignal>

#include "core/SignalWatcher.h"

// Holds the termination signals (SIGTERM, SIGINT, SIGHUP) while a verb works, so that it stops at its next
// look at Stop() and ends as it should; a signal that was ignored stays ignored, and the handlers that
// were there come back after. One at a time in a process.
class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // True once a signal came. Lock-free, so that the handler may set it.
    static const std::atomic<bool>& Stop();
    // The number of the signal that came, or 0.
    static int Signal();
    // Ends the process by the signal that came, with its default action, so that whoever sent it learns
    // that it ended the verb, as it would have ended any program; nothing when none came.
    static void EndBySignal();

private:
    std::array<struct sigaction, CSignalWatcher::Watched.size()> m_previous {};
};
