/*
 * Records a termination signal in two process-wide atomics, which the handler sets and the working
 * verb looks at, while an object of the class only puts the handler in and later restores the
 * saved ones.
 */
#include "StopSignals.h"

namespace {
std::atomic<bool> g_stop { false };
std::atomic<int> g_signal { 0 };
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

extern "C" void OnStopSignal(int number)
{
    // The number is stored before the flag, so that whoever sees the flag set also finds the
    // number.
    g_signal = number;
    g_stop = true;
}
} // namespace

StopSignals::StopSignals()
{
    struct sigaction action { };
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    for (std::size_t k = 0; k < CSignalWatcher::Watched.size(); ++k) {
        sigaction(CSignalWatcher::Watched[k], nullptr, &m_previous[k]);
        if (m_previous[k].sa_handler != SIG_IGN)
            sigaction(CSignalWatcher::Watched[k], &action, nullptr);
    }
}

StopSignals::~StopSignals()
{
    for (std::size_t k = 0; k < CSignalWatcher::Watched.size(); ++k)
        sigaction(CSignalWatcher::Watched[k], &m_previous[k], nullptr);
}

const std::atomic<bool>& StopSignals::Stop()
{
    return g_stop;
}

int StopSignals::Signal()
{
    return g_signal;
}

void StopSignals::EndBySignal()
{
    if (const int number = g_signal) {
        std::signal(number, SIG_DFL);
        std::raise(number);
    }
}
