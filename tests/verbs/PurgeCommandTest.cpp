/*
 * Runs the purge verb as a script does, through pipes, and as a person does, on a pseudo-terminal
 * that RunOnTerminal reads and types into. The fixture makes an empty database, Insert and
 * InsertManyObservations fill it, and Remaining reads back what a run has left. The smaller cases
 * check the bound, the choice of database, the refusals and the question. The last three run a
 * purge beside another writer or interrupt it, and so depend on the order of events in several
 * processes.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <optional>
#include <thread>
#include <vector>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDate>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include "DbRows.h"
#include "Program.h"
#include "TempDatabase.h"
#include "TempSettings.h"
#include "db/DaoDatabase.h"

namespace {
const QString kZephyrix = QStringLiteral(ZEPHYRIX_EXECUTABLE);

// The executable as a script runs it: standard input is a pipe, not a terminal.
ProgramRun RunScripted(const QStringList& arguments)
{
    return RunScripted(kZephyrix, arguments);
}

struct TerminalRun {
    int code = -1; // -1: ended by a signal, or not within the bound
    QString screen; // what the terminal showed, lines ended by "\n"
};

// The executable as a person runs it: a terminal of its own for its standard input, output and error.
// Once the question is on the screen, answer is typed; without an answer, the input ends (Ctrl+D).
TerminalRun RunOnTerminal(const QStringList& arguments, const std::optional<QByteArray>& answer)
{
    // words owns the bytes that argv points into, so it is filled completely before the first
    // pointer is taken and lives until execv. The list must end with a null pointer.
    std::vector<QByteArray> words { kZephyrix.toLocal8Bit() };
    for (const QString& argument : arguments)
        words.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    int terminal = -1;
    // The child gets the new terminal as its standard input, output and error; the parent talks to
    // it through terminal.
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid == 0) {
        // An ignored signal stays ignored across execv, so the defaults are put back in case the
        // tests themselves run with one ignored.
        for (const int number : { SIGTERM, SIGINT, SIGHUP })
            std::signal(number, SIG_DFL);
        execv(argv[0], argv.data());
        _exit(127);
    }
    TerminalRun run;
    if (pid < 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return run;
    }
    QByteArray screen;
    bool typed = false;
    const QDeadlineTimer deadline(20000);
    for (;;) {
        // The answer goes out once, and only after the whole prompt has been read, so it cannot be
        // taken for anything before the question. The byte 4 is Ctrl+D, which on an empty line
        // ends the input.
        if (!typed && screen.contains("[y/N] ")) {
            const QByteArray keys = answer.value_or(QByteArray("\x04"));
            EXPECT_EQ(write(terminal, keys.constData(), size_t(keys.size())), keys.size());
            typed = true;
        }
        // The wait is what is left of the 20 seconds, and not below 0, as poll takes a negative
        // time as no limit.
        pollfd ready { terminal, POLLIN, 0 };
        if (poll(&ready, 1, int(std::max<qint64>(0, deadline.remainingTime()))) <= 0)
            break;
        char buffer[512];
        const ssize_t read = ::read(terminal, buffer, sizeof buffer);
        // The terminal reads as an error once the program has closed its side.
        if (read <= 0)
            break;
        screen.append(buffer, read);
    }
    // Without the kill, waitpid would wait for a program that hangs; the killed one gives the code
    // -1.
    if (deadline.hasExpired())
        kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    close(terminal);
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // The terminal puts a carriage return before each line feed of the program, so these go.
    run.screen = QString::fromUtf8(screen).remove(u'\r');
    return run;
}

// Whether the process has its own handler for SIGINT now, as its status in /proc tells.
bool CatchesSigint(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // SigCgt is a hexadecimal mask in which bit n - 1 stands for signal n. SIGINT is 2, so
        // 4002 shifted right by one gives 2001, whose lowest bit is set: caught.
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGINT - 1)) & 1;
    }
    return false;
}

class PurgeCommand : public testing::Test {
protected:
    void SetUp() override { m_path = m_database.Create(); }

    void Insert(const QString& query, const std::vector<SqlValue>& params = {})
    {
        CDaoDatabase db;
        db.Open(m_path);
        InsertObservations(db, query, params);
    }

    QStringList Remaining(const QString& path)
    {
        CDaoDatabase db;
        db.OpenReadOnly(path);
        return Rows(
            db, QStringLiteral("SELECT StationID, ObsTime FROM Observations ORDER BY ObsTime, StationID"));
    }

    // Ten stations every five minutes from 2020-01-01 on: 600,000 observations, a dozen chunks.
    void InsertManyObservations()
    {
        // Whole-number division gives ten rows in turn the same time: x = 25 is station 6 at
        // 00:10. Each station gets 60,000 rows, the last on 2020-07-27 at 07:55, so a purge before
        // 2021-01-01 takes them all.
        Insert(
            QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < 599999) "
                           "SELECT x % 10 + 1, datetime('2020-01-01', '+' || (x / 10 * 300) || "
                           "' seconds'), 10, 1, 5 FROM n"));
    }

    TempSettings m_settings;
    TempDatabase m_database;
    QString m_path;
};

TEST_F(PurgeCommand, yes_deletesEveryObservationBeforeTheDay_andPrintsTheCount)
{
    // The rows lie on both sides of the bound: 23:59:59 on the 9th goes, 00:00:00 on the 10th
    // stays.
    Insert(QStringLiteral("VALUES (1, '2026-12-09 23:59:59', 1, 1, 1), "
                          "(2, '2026-11-01 12:00:00', 1, 1, 1), (1, '2026-12-10 00:00:00', 1, 1, 1), "
                          "(2, '2026-12-11 09:00:00', 1, 1, 1)"));
    const ProgramRun run = RunScripted({ "--purge-before", "2026-12-10", "--yes", "--database", m_path });
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "2 Records deleted!\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(Remaining(m_path), QStringList({ "1|2026-12-10 00:00:00", "2|2026-12-11 09:00:00" }));
}

TEST_F(PurgeCommand, withoutDatabaseOption_purgesTheDatabaseOfTheSettings)
{
    const QString other = m_database.Create(QStringLiteral("Wind.db"));
    // Both databases get the same old row, so a purge of the wrong one would show in either check
    // below.
    m_settings.WriteFile("[Options]\nDatabase=Wind.db\n");
    for (const QString& path : { m_path, other }) {
        CDaoDatabase db;
        db.Open(path);
        InsertObservations(db, QStringLiteral("VALUES (1, '2026-01-01 00:00:00', 1, 1, 1)"));
    }
    const ProgramRun run = RunScripted({ "--purge-before=2026-06-01", "--yes" });
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "1 Records deleted!\n");
    EXPECT_EQ(Remaining(other), QStringList());
    EXPECT_EQ(Remaining(m_path), QStringList({ "1|2026-01-01 00:00:00" }));
}

TEST_F(PurgeCommand, eachRefusal_isOneLineWithExitOne_andLeavesTheFilesAsTheyWere)
{
    // This row is older than the 2026-12-10 of the cases, so a refusal that purged after all would
    // change the file.
    Insert(QStringLiteral("VALUES (1, '2026-01-01 00:00:00', 1, 1, 1)"));
    const QString missing = m_database.DataPath(QStringLiteral("Missing.db"));
    const QString text = m_database.DataPath(QStringLiteral("notes.txt"));
    WriteFileBytes(text, QByteArray("Not a database at all.\n").repeated(200));
    const QString otherTables = m_database.DataPath(QStringLiteral("Other.db"));
    {
        CDaoDatabase other;
        other.Create(otherTables);
        other.Execute(QStringLiteral("CREATE TABLE Notes (Line)"));
    }
    struct Case {
        QStringList arguments;
        QString line;
    };
    // --purge-before takes the next word as its value even when that looks like an option, which
    // is why the fourth case complains of '--yes' as a day.
    const Case cases[] = {
        { { "--purge-before", "2026-12-10", "--database", m_path },
            "zephyrix: no terminal to ask on; add --yes to purge without asking" },
        { { "--purge-before", "2026-02-30", "--yes", "--database", m_path },
            "zephyrix: option '--purge-before' needs a day as YYYY-MM-DD, not '2026-02-30'" },
        { { "--purge-before", "0001-01-01", "--yes", "--database", m_path },
            "zephyrix: option '--purge-before' needs a day from 1900-01-01 to 9998-12-31, not '0001-01-01'" },
        { { "--purge-before", "--yes", "--database", m_path },
            "zephyrix: option '--purge-before' needs a day as YYYY-MM-DD, not '--yes'" },
        { { "--purge-before", "2026-12-10", "--yes", "--database", missing },
            QStringLiteral("No database at '%1'").arg(missing) },
        { { "--purge-before", "2026-12-10", "--yes", "--database", text },
            QStringLiteral("'%1' is not a Zephyrix database: file is not a database").arg(text) },
        { { "--purge-before", "2026-12-10", "--yes", "--database", otherTables },
            QStringLiteral("'%1' is not a Zephyrix database: it has no table Observations")
                .arg(otherTables) },
    };
    const QByteArray before[] = { ReadFileBytes(m_path), ReadFileBytes(text), ReadFileBytes(otherTables) };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const ProgramRun run = RunScripted(c.arguments);
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(run.err, c.line + u'\n');
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(QFileInfo::exists(missing));
        const QByteArray after[] = { ReadFileBytes(m_path), ReadFileBytes(text), ReadFileBytes(otherTables) };
        EXPECT_TRUE(std::equal(std::begin(before), std::end(before), std::begin(after)));
    }
}

TEST_F(PurgeCommand, onATerminal_asksTheWindowsQuestion_andOnlyYesDeletes)
{
    const QDate today = QDate::currentDate();
    struct Case {
        int days; // the day to purge before, from today
        std::optional<QByteArray> answer;
        QString question;
        bool deletes;
    };
    const QString tenDays = QStringLiteral("Purge all but 10 days of data? [y/N] ");
    // Of these answers y and yes agree, in either case of letters and with spaces around; a longer
    // word, an empty line and the end of input all refuse. A day of today keeps 0 days, and
    // tomorrow's keeps nothing, so the question says ALL.
    const Case cases[] = {
        { -10, "y\n", tenDays, true },
        { -10, "YES\n", tenDays, true },
        { -10, " Yes \n", tenDays, true },
        { -10, "n\n", tenDays, false },
        { -10, "\n", tenDays, false },
        { -10, "yess\n", tenDays, false },
        { -10, std::nullopt, tenDays, false },
        { 0, "y\n", QStringLiteral("Purge all but 0 days of data? [y/N] "), true },
        { 1, "y\n", QStringLiteral("Purge ALL data? [y/N] "), true },
        { 1, "n\n", QStringLiteral("Purge ALL data? [y/N] "), false },
    };
    for (const Case& c : cases) {
        const QDate day = today.addDays(c.days);
        SCOPED_TRACE(QStringLiteral("%1 %2")
                         .arg(c.days)
                         .arg(QString::fromUtf8(c.answer.value_or("EOF")))
                         .toStdString());
        {
            CDaoDatabase db;
            db.Open(m_path);
            db.Execute(QStringLiteral("DELETE FROM Observations"));
            // One observation an hour before the day and one an hour after it.
            const QString midnight = day.toString(Qt::ISODate) + QStringLiteral(" 00:00:00");
            // ?1 stands twice for the one bound midnight. One row falls on each side of it, so a
            // purge deletes exactly one.
            InsertObservations(db,
                QStringLiteral("VALUES (1, datetime(?1, '-1 hour'), 1, 1, 1), "
                               "(1, datetime(?1, '+1 hour'), 1, 1, 1)"),
                { midnight });
        }
        const QByteArray file = ReadFileBytes(m_path);
        const TerminalRun run
            = RunOnTerminal({ "--purge-before", day.toString(Qt::ISODate), "--database", m_path }, c.answer);
        // The terminal echoes what is typed, so it is on the screen after the question. Ctrl+D
        // leaves no echo, so there the program has to end the line itself.
        const QString typed = c.answer ? QString::fromUtf8(*c.answer) : QStringLiteral("\n");
        if (c.deletes) {
            EXPECT_EQ(run.code, 0);
            EXPECT_EQ(run.screen, c.question + typed + QStringLiteral("1 Records deleted!\n"));
            EXPECT_EQ(Remaining(m_path).size(), 1);
        } else {
            EXPECT_EQ(run.code, 1);
            EXPECT_EQ(run.screen, c.question + typed + QStringLiteral("Nothing deleted\n"));
            EXPECT_EQ(ReadFileBytes(m_path), file);
        }
    }
    if (QDate::currentDate() != today)
        GTEST_SKIP() << "the day changed while the test ran, and with it the days of the question";
}

TEST_F(PurgeCommand, aRecorderRecordsBetweenTheChunks_andKeepsEveryRowItRecorded)
{
    InsertManyObservations();
    // purging and recorded are shared while both threads run. halfWay and failure are plain, as
    // the test reads them only after join.
    std::atomic<bool> purging { true };
    std::atomic<int> recorded { 0 };
    int halfWay = 0; // pages recorded while part of the purge was done and part was not
    QString failure;
    // A poll's page a moment: one transaction each, waiting for the lock as the recording thread does.
    std::thread recorder([&] {
        // An exception that left the thread would end the whole test program, so its text is kept
        // and checked after join.
        try {
            const std::atomic<bool> stopping { false };
            CDaoDatabase db;
            db.StopWaitingWhen(&stopping);
            db.Open(m_path);
            while (purging) {
                CDaoTransaction transaction(db);
                // Station 11 is not among the purged ten, and the times start at 2026-12-01 and
                // advance by a minute a page, 1/1440 of a day, so the purge may take none of these
                // rows.
                InsertObservations(db, QStringLiteral("VALUES (11, ?, 1, 1, 1)"),
                    { DateTime(2026, 12, 1).AddDays(recorded / 1440.0) });
                const int left = Scalar(db,
                    QStringLiteral("SELECT count(*) FROM Observations WHERE StationID = 1 AND ObsTime < "
                                   "'2021-01-01 00:00:00'"))
                                     .toInt();
                transaction.Commit();
                ++recorded;
                // Station 1 starts with 60,000 rows; a count strictly between that and 0 means
                // this page got its turn in the middle of the purge.
                halfWay += left > 0 && left < 60000;
                QThread::msleep(2);
            }
        } catch (const CDaoException& e) {
            failure = e.m_strDescription;
        }
    });
    const ProgramRun run = RunScripted({ "--purge-before", "2021-01-01", "--yes", "--database", m_path });
    purging = false;
    recorder.join();
    EXPECT_EQ(failure, "");
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "600000 Records deleted!\n");
    CDaoDatabase db;
    db.OpenReadOnly(m_path);
    EXPECT_GT(halfWay, 0);
    EXPECT_EQ(Scalar(db, QStringLiteral("SELECT count(*) FROM Observations")).toInt(), recorded.load());
    EXPECT_EQ(Scalar(db, QStringLiteral("PRAGMA integrity_check")), "ok");
}

TEST_F(PurgeCommand, sigintHalfWay_keepsWhatIsDeleted_asAPrefix_printsItsCount_andASecondRunFinishes)
{
    InsertManyObservations();
    Program program(kZephyrix, false);
    ASSERT_TRUE(program.Start({ "--purge-before", "2021-01-01", "--yes", "--database", m_path }));
    {
        // Interrupted as soon as the first chunk is gone.
        CDaoDatabase watch;
        watch.OpenReadOnly(m_path);
        const QDeadlineTimer deadline(20000);
        // The oldest row goes with the first chunk. An empty table would end the loop too, but the
        // check that deleted is below 600,000 then fails.
        while (Scalar(watch, QStringLiteral("SELECT min(ObsTime) FROM Observations WHERE StationID = 1"))
                == "2020-01-01 00:00:00"
            && !deadline.hasExpired())
            QThread::msleep(1);
    }
    program.Signal(SIGINT);
    // The purge first prints its count and then ends by the signal, so the result is -1 and not an
    // exit code.
    EXPECT_EQ(program.Finish(), -1);
    ASSERT_FALSE(program.Running());
    const QString out = program.Out();
    ASSERT_TRUE(out.endsWith(" Records deleted!\n")) << out.toStdString();
    const long long deleted = out.section(u' ', 0, 0).toLongLong();
    EXPECT_GT(deleted, 0);
    EXPECT_LT(deleted, 600000);

    {
        CDaoDatabase db;
        db.OpenReadOnly(m_path);
        // What is gone is every observation before the oldest left: ten at each five minutes before it.
        const long long before = Scalar(db,
            QStringLiteral("SELECT (strftime('%s', min(ObsTime)) - strftime('%s', '2020-01-01')) / 300 * 10 "
                           "FROM Observations"))
                                     .toLongLong();
        // If the oldest row left is at 00:50, then 3000 / 300 * 10 = 100 rows came before it. With
        // the total checked next, this shows that nothing later was deleted.
        EXPECT_EQ(before, deleted);
        EXPECT_EQ(
            Scalar(db, QStringLiteral("SELECT count(*) FROM Observations")).toLongLong(), 600000 - deleted);
        EXPECT_EQ(Scalar(db, QStringLiteral("PRAGMA integrity_check")), "ok");
    }
    const ProgramRun second = RunScripted({ "--purge-before", "2021-01-01", "--yes", "--database", m_path });
    EXPECT_EQ(second.code, 0);
    EXPECT_EQ(second.out, QStringLiteral("%1 Records deleted!\n").arg(600000 - deleted));
    EXPECT_EQ(Remaining(m_path), QStringList());
}

TEST_F(PurgeCommand, sigintWhileARecorderHoldsTheWriteLock_endsWithNothingDeleted)
{
    Insert(QStringLiteral("VALUES (1, '2026-01-01 00:00:00', 1, 1, 1)"));
    CDaoDatabase recorder;
    recorder.Open(m_path);
    Program program(kZephyrix, false);
    {
        // A page being written keeps the write lock until the purge has been told to stop.
        CDaoTransaction page(recorder);
        ASSERT_TRUE(program.Start({ "--purge-before", "2026-12-10", "--yes", "--database", m_path }));
        const QDeadlineTimer deadline(20000);
        // A SIGINT before the purge has its handler would end it by the default action, without
        // the line about 0 records, so the test waits for the handler.
        while (!CatchesSigint(program.Pid()) && program.Running() && !deadline.hasExpired())
            QThread::msleep(5);
        program.Signal(SIGINT);
        // The page is still open here, so the purge must leave its wait for the lock to end at
        // all.
        EXPECT_EQ(program.Finish(), -1);
        EXPECT_FALSE(program.Running());
    }
    EXPECT_EQ(program.Out(), "0 Records deleted!\n");
    EXPECT_EQ(program.Err(), "");
    EXPECT_EQ(Remaining(m_path), QStringList({ "1|2026-01-01 00:00:00" }));
}
} // namespace
