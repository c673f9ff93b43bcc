#include "SignalWatcher.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>

#include "Trace.h"

namespace {
// The pipe end the handlers write to; -1 while no watcher holds the signals. Lock-free, so reading it in
// a handler is safe.
std::atomic<int> g_writeFd { -1 };
static_assert(std::atomic<int>::is_always_lock_free);

void OnSignal(int signalNumber)
{
    const int savedErrno = errno;
    const unsigned char number = static_cast<unsigned char>(signalNumber);
    // A full pipe drops the number: enough of the same signals are already waiting to be read.
    [[maybe_unused]] const ssize_t written = write(g_writeFd.load(), &number, 1);
    errno = savedErrno;
}
} // namespace

CSignalWatcher::CSignalWatcher(QObject* parent)
    : QObject(parent)
{
    int fds[2];
    // Non-blocking, so that a handler never waits on a pipe that nobody reads.
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        Trace("Signals are not watched: no pipe: %s\n", std::strerror(errno));
        return;
    }
    int none = -1;
    if (!g_writeFd.compare_exchange_strong(none, fds[1])) {
        Trace("Signals are not watched: another watcher of this process holds them\n");
        close(fds[0]);
        close(fds[1]);
        return;
    }
    m_readFd = fds[0];
    m_writeFd = fds[1];

    struct sigaction action { };
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < Watched.size(); ++i) {
        sigaction(Watched[i], nullptr, &m_previous[i]);
        // A signal the process was started with ignored (nohup, a background job) stays ignored.
        if (!(m_previous[i].sa_flags & SA_SIGINFO) && m_previous[i].sa_handler == SIG_IGN)
            continue;
        sigaction(Watched[i], &action, nullptr);
    }

    m_notifier = new QSocketNotifier(m_readFd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &CSignalWatcher::ReadPipe);
}

CSignalWatcher::~CSignalWatcher()
{
    if (!m_notifier)
        return;
    for (std::size_t i = 0; i < Watched.size(); ++i)
        sigaction(Watched[i], &m_previous[i], nullptr);
    g_writeFd.store(-1);
    // The notifier lets go of the descriptor before it is closed.
    delete m_notifier;
    close(m_readFd);
    close(m_writeFd);
}

void CSignalWatcher::ReadPipe()
{
    std::vector<int> numbers;
    unsigned char buffer[64];
    ssize_t count;
    while ((count = read(m_readFd, buffer, sizeof buffer)) > 0)
        numbers.insert(numbers.end(), buffer, buffer + count);
    for (const int number : numbers)
        emit signalled(number);
}
