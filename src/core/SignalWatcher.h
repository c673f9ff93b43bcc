#pragma once

#include <array>
#include <csignal>

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP into the Qt signal signalled, delivered on the thread that owns the
// watcher. The handlers only write the number into a pipe, which the event loop reads. One watcher per
// process holds the signals; the handlers that were there before come back when it goes. A signal that
// is ignored when the watcher starts stays ignored.
class CSignalWatcher : public QObject {
    Q_OBJECT
public:
    static constexpr std::array<int, 3> Watched { SIGTERM, SIGINT, SIGHUP };

    explicit CSignalWatcher(QObject* parent = nullptr);
    ~CSignalWatcher() override;

    // False, with a trace of why, when another watcher holds the signals or the pipe cannot be made; this
    // one then delivers nothing.
    bool IsWatching() const { return m_notifier != nullptr; }

signals:
    void signalled(int signalNumber);

private:
    void ReadPipe();

    int m_readFd = -1;
    int m_writeFd = -1;
    std::array<struct sigaction, Watched.size()> m_previous {};
    QSocketNotifier* m_notifier = nullptr;
};
