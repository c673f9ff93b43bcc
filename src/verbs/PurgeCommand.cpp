#include "PurgeCommand.h"

#include <array>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

#include <unistd.h>

#include <QCoreApplication>

#include "core/CommandLine.h"
#include "core/CommandStart.h"
#include "core/DateTime.h"
#include "core/SignalWatcher.h"
#include "core/Trace.h"
#include "db/DaoDatabase.h"
#include "db/DaoException.h"
#include "db/ObservationPurge.h"
#include "db/Schema.h"
#include "db/WindDatabase.h"

namespace {
// Set by a termination signal while the purge runs. Lock-free, so that the handler may set them.
std::atomic<bool> g_stop { false };
std::atomic<int> g_signal { 0 };
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

extern "C" void OnStopSignal(int number)
{
    g_signal = number;
    g_stop = true;
}

// Holds the termination signals while the purge deletes, so that it stops between chunks and tells what
// it did; a signal that was ignored stays ignored, and the handlers that were there come back after.
class StopSignals {
public:
    StopSignals()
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
    ~StopSignals()
    {
        for (std::size_t k = 0; k < CSignalWatcher::Watched.size(); ++k)
            sigaction(CSignalWatcher::Watched[k], &m_previous[k], nullptr);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    std::array<struct sigaction, CSignalWatcher::Watched.size()> m_previous {};
};

// Why the file at path cannot be purged, or the empty text. A reader's connection looks, so that a file
// that is missing or holds something else is never written, nor made.
QString Unpurgeable(const QString& path)
{
    CDaoDatabase db;
    QString why;
    return OpenObservationsReadOnly(db, path, &why) ? QString() : why;
}

// The window's question, with the terminal's usual answers: y or yes in any case is yes, anything else,
// the end of the input included, is no.
bool Confirmed(const DateTime& before)
{
    std::fputs(qUtf8Printable(PurgeQuestion(before, DateTime::Now()) + QStringLiteral(" [y/N] ")), stderr);
    std::string line;
    if (!std::getline(std::cin, line)) {
        // The answer's own line break never came: what follows starts on a line of its own.
        std::fputc('\n', stderr);
        return false;
    }
    const QString answer = QString::fromLocal8Bit(line).trimmed().toLower();
    return answer == u"y" || answer == u"yes";
}

int Purge(const QString& path, const DateTime& before)
{
    const StopSignals stopSignals;
    long long deleted = 0;
    QString failure;
    try {
        CDaoDatabase db;
        db.StopWaitingWhen(&g_stop);
        db.Open(path);
        CObservationPurge purge(db, before);
        deleted = purge.Run([&deleted](long long done, long long) {
            deleted = done;
            return !g_stop;
        });
    } catch (const CDaoException& e) {
        // A wait for another writer's lock that a signal cut short is a stop, not a failure.
        if (!g_stop)
            failure = e.m_strDescription;
    }
    if (!failure.isEmpty()) {
        Trace("DAO Exception: '%s'\n", qUtf8Printable(failure));
        return RefuseCommand(QStringLiteral("The purge of '%1' stopped after %2 records deleted: %3")
                                 .arg(path)
                                 .arg(deleted)
                                 .arg(failure));
    }
    std::fputs(qUtf8Printable(QStringLiteral("%1 Records deleted!\n").arg(deleted)), stdout);
    std::fflush(stdout);
    if (const int number = g_signal) {
        // Whoever sent the signal learns that it ended the purge, as it would have ended any program.
        std::signal(number, SIG_DFL);
        std::raise(number);
    }
    return 0;
}
} // namespace

int RunPurgeCommand(const CommandLineInfo& info, int& argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (!StartCommand(info))
        return 1;

    const PurgeOptions& options = info.purge;
    const QString path = options.database.isEmpty() ? StoredDatabasePath() : options.database;
    const QString why = Unpurgeable(path);
    if (!why.isEmpty())
        return RefuseCommand(why);
    const DateTime before(options.before.year(), options.before.month(), options.before.day());
    if (!options.yes) {
        if (!isatty(STDIN_FILENO))
            return RefuseCommand(
                QStringLiteral("zephyrix: no terminal to ask on; add --yes to purge without asking"));
        if (!Confirmed(before))
            return RefuseCommand(QStringLiteral("Nothing deleted"));
    }
    return Purge(path, before);
}
