/*
 * Checks what the verbs that write a file leave on disk when things go wrong: a link planted by
 * another user, a file that may not grow, and a signal in the middle of an export. Writers builds
 * the command lines for CSV, PNG and SVG output. Entries lists the folder afterwards, hidden files
 * included, as an unfinished export stands under a hidden name beside its place until it is done.
 */
#include <gtest/gtest.h>

#include <csignal>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include "DbRows.h"
#include "Program.h"
#include "SharedFolder.h"
#include "TempDatabase.h"
#include "TempSettings.h"
#include "db/DaoDatabase.h"

namespace {
const QString kZephyrix = QStringLiteral(ZEPHYRIX_EXECUTABLE);

// What the verbs that write a file leave there, run as a script runs them.
class VerbOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_path = m_database.Create();
        CDaoDatabase db;
        db.Open(m_path);
        db.Execute(QStringLiteral("INSERT INTO Station (Station) VALUES ('Perth')"));
        InsertObservations(db,
            QStringLiteral("VALUES (1, '2026-12-22 14:00:00', 21.5, 8, 12.5), "
                           "(1, '2026-12-22 15:00:00', 21, 3, 20)"));
    }

    // Each verb that writes a file, writing to path.
    QList<QStringList> Writers(const QString& stem) const
    {
        // The output path stands second in each list, and the tests read it from there as
        // arguments[1].
        return {
            { "--export-csv", stem + ".csv", "--database", m_path },
            { "--wind-rose", stem + ".csv", "--station", "Perth", "--database", m_path },
            { "--wind-rose", stem + ".png", "--station", "Perth", "--database", m_path },
            { "--wind-rose", stem + ".svg", "--station", "Perth", "--database", m_path },
        };
    }

    // Rows enough that an export takes a while: ten stations a minute for the given days.
    void AddManyObservations(int days) const
    {
        CDaoDatabase db;
        db.Open(m_path);
        db.Execute(QStringLiteral("INSERT INTO Station (Station) SELECT 'Station ' || value FROM "
                                  "(WITH RECURSIVE n(value) AS (SELECT 1 UNION ALL SELECT value + 1 FROM n "
                                  "WHERE value < 10) SELECT value FROM n)"));
        // The stations added above have the numbers 2 to 11, after Perth as 1. The division is of
        // whole numbers: 25 gives station 7, two minutes after the start. The count runs from 0 up
        // to its limit, so one row more than days * 14400 is made.
        InsertObservations(db,
            QStringLiteral("SELECT 2 + minute % 10, "
                           "datetime('2020-01-01', '+' || (minute / 10) || ' minutes'), 20, 3, 12 FROM "
                           "(WITH RECURSIVE m(minute) AS (SELECT 0 UNION ALL SELECT minute + 1 FROM m "
                           "WHERE minute < %1) SELECT minute FROM m)")
                .arg(days * 24 * 60 * 10));
    }

    QStringList Entries() const
    {
        return QDir(m_database.Dir()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

    TempSettings m_settings;
    TempDatabase m_database;
    QString m_path;
};

TEST_F(VerbOutput, linkThatAnotherUserPlantedInASharedFolder_isRefusedInOneLine)
{
    if (!SharedFolder::CanPlant())
        GTEST_SKIP() << "only root can give a link to another user";
    const SharedFolder shared;
    for (const QStringList& arguments : Writers(shared.Path(QStringLiteral("report")))) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        const QString link = arguments[1];
        ASSERT_TRUE(shared.Plant(QFileInfo(link).fileName(), shared.Victim(), SharedFolder::OtherUser));
        const ProgramRun run = RunScripted(kZephyrix, arguments);
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(run.err,
            QStringLiteral("Cannot write '%1': the link '%1' belongs to another user of a shared folder\n")
                .arg(link));
        // The link must be neither followed nor replaced by a new file.
        EXPECT_TRUE(shared.VictimUntouched());
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        // Two of the writers share the name report.csv, so the place must be free before the next
        // link.
        QFile::remove(link);
    }
    // The user's own link is followed.
    const QString own = shared.Path(QStringLiteral("own.csv"));
    ASSERT_TRUE(shared.Plant(QStringLiteral("own.csv"), shared.Victim(), ::geteuid()));
    const ProgramRun run = RunScripted(kZephyrix, { "--export-csv", own, "--database", m_path });
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    // The output went through the link into its target; a file renamed over the link would have
    // replaced it.
    EXPECT_TRUE(ReadFileBytes(shared.Victim()).startsWith("Station,Time,"));
    EXPECT_TRUE(QFileInfo(own).isSymLink());
}

TEST_F(VerbOutput, fileThatCannotGrow_failsInOneLineWithTheSystemsReason_andLeavesNothing)
{
    // The database's side files exist already and the trace goes to stderr, so that only the output
    // meets the limit.
    CDaoDatabase held;
    held.OpenReadOnly(m_path);
    held.Execute(QStringLiteral("SELECT count(*) FROM Observations"));
    // The one file that exists beforehand must keep its bytes, while the other seven runs may
    // leave nothing.
    WriteFileBytes(m_database.FilePath(QStringLiteral("kept.svg")), "kept");
    for (const QString& stem :
        { m_database.FilePath(QStringLiteral("new")), m_database.FilePath(QStringLiteral("kept")) }) {
        for (const QStringList& arguments : Writers(stem)) {
            SCOPED_TRACE(arguments.join(u' ').toStdString());
            // Files may not grow past 8 KiB, a picture's part-way, nor a table's at all, and the signal that
            // would kill the writer is ignored, so that a write fails as on a full disk.
            const QString kib
                = arguments[1].endsWith(QLatin1String(".csv")) ? QStringLiteral("0") : QStringLiteral("8");
            Program program(QStringLiteral("/bin/bash"), false);
            // exec puts the executable in the shell's place, with the limit and the ignored signal
            // kept, so the exit code and standard error are its own. $0 is the word after the
            // script, kZephyrix, and $@ the arguments after that.
            QStringList shell
                = { "-c", "ulimit -f " + kib + " && trap '' XFSZ && exec \"$0\" \"$@\"", kZephyrix };
            shell << arguments;
            ASSERT_TRUE(program.Start(shell));
            EXPECT_EQ(program.Finish(), 1);
            EXPECT_EQ(program.Err(), QStringLiteral("Cannot write '%1': File too large\n").arg(arguments[1]));
        }
    }
    EXPECT_EQ(ReadFileBytes(m_database.FilePath(QStringLiteral("kept.svg"))), "kept");
    EXPECT_EQ(Entries(), QStringList({ "kept.svg" }));
}

TEST_F(VerbOutput, exportEndedBySignal_removesItsFileBeside_andOneThatAKillLeftGoesWithTheNextExport)
{
    AddManyObservations(20);
    const QString out = m_database.FilePath(QStringLiteral("out.csv"));
    const QString prefix = QStringLiteral(".out.csv.");
    // The export, held still once its file beside the place is there, then sent number.
    const auto exportSent = [&](int number) {
        Program program(kZephyrix, false);
        EXPECT_TRUE(program.Start({ "--export-csv", out, "--database", m_path }));
        const QDeadlineTimer deadline(20000);
        // A short pause between looks, since the export must be caught while its hidden file
        // exists; the loop also ends if the export does or the time runs out.
        while (Entries().filter(prefix).isEmpty() && program.Running() && !deadline.hasExpired())
            QThread::usleep(200);
        program.Signal(SIGSTOP);
        EXPECT_EQ(Entries().filter(prefix).size(), 1) << "the export ended before it could be stopped";
        // A catchable signal sent to a stopped process waits until SIGCONT lets it go on; SIGKILL
        // takes effect at once.
        program.Signal(number);
        program.Signal(SIGCONT);
        EXPECT_EQ(program.Finish(), -1);
        EXPECT_FALSE(program.Running());
        EXPECT_EQ(program.Err(), "");
    };
    for (const int number : { SIGTERM, SIGINT, SIGHUP }) {
        SCOPED_TRACE(number);
        exportSent(number);
        EXPECT_EQ(Entries(), QStringList());
    }
    // SIGKILL cannot be caught, so the hidden file stays, and the next export to the same place
    // has to remove it.
    exportSent(SIGKILL);
    ASSERT_EQ(Entries().filter(prefix).size(), 1);
    const ProgramRun next = RunScripted(kZephyrix, { "--export-csv", out, "--database", m_path });
    EXPECT_EQ(next.code, 0) << next.err.toStdString();
    EXPECT_EQ(Entries(), QStringList({ "out.csv" }));
    // Two rows of the fixture, 288,000 for 20 days, one more as the count starts at 0, and the
    // header: 288,004 lines.
    EXPECT_EQ(ReadFileBytes(out).count("\r\n"), 2 + 20 * 24 * 60 * 10 + 1 + 1);
}
} // namespace
