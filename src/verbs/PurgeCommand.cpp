#include "PurgeCommand.h"

#include <cstdio>
#include <iostream>
#include <string>

#include <unistd.h>

#include <QCoreApplication>

#include "StopSignals.h"
#include "core/CommandLine.h"
#include "core/CommandStart.h"
#include "core/DateTime.h"
#include "core/Instant.h"
#include "core/Trace.h"
#include "db/DaoDatabase.h"
#include "db/DaoException.h"
#include "db/ObservationPurge.h"
#include "db/Schema.h"
#include "db/WindDatabase.h"

namespace {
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

int Purge(const QString& path, const QDate& before)
{
    const StopSignals stopSignals;
    long long deleted = 0;
    QString failure;
    try {
        CDaoDatabase db;
        db.StopWaitingWhen(&StopSignals::Stop());
        db.Open(path);
        CObservationPurge purge(db, StartOfLocalDay(before));
        deleted = purge.Run([&deleted](long long done, long long) {
            deleted = done;
            return !StopSignals::Stop();
        });
    } catch (const CDaoException& e) {
        // A wait for another writer's lock that a signal cut short is a stop, not a failure.
        if (!StopSignals::Stop())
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
    StopSignals::EndBySignal();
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
    return Purge(path, options.before);
}
