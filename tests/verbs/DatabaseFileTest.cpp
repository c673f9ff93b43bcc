/*
 * Runs the real executable on database paths that are hard at the level of the file system: a
 * pipe, and a file in a folder without write permission. The fixture fills a fresh database with
 * one station and one observation; each test then starts several verbs and compares exit code,
 * standard output, standard error and the files left behind. The second test takes the folder's
 * write bit away and gives it back before its checks.
 */
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "DbRows.h"
#include "Program.h"
#include "TempDatabase.h"
#include "TempSettings.h"
#include "db/DaoDatabase.h"

namespace {
const QString kZephyrix = QStringLiteral(ZEPHYRIX_EXECUTABLE);
// The user that owns nothing, for a run that the permission bits must hold back.
constexpr uid_t kNobody = 65534;

// What --database names, through the real executable of each verb that reads it.
class VerbDatabase : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_path = m_database.Create();
        CDaoDatabase db;
        db.Open(m_path);
        db.Execute(QStringLiteral("INSERT INTO Station (Station) VALUES ('Perth')"));
        InsertObservations(db, QStringLiteral("VALUES (1, '2026-12-22 14:00:00', 21.5, 1, 12.5)"));
    }

    TempSettings m_settings;
    TempDatabase m_database;
    QString m_path;
};

TEST_F(VerbDatabase, pipe_isRefusedInOneLineByEveryVerb_withoutWaitingForAWriter)
{
    const QString pipe = m_database.FilePath(QStringLiteral("observations.db"));
    // No process ever writes to the pipe, so an ordinary open for reading would block; the bound
    // of five seconds below turns such a wait into a failure.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString rose = m_database.FilePath(QStringLiteral("rose.csv"));
    const QStringList verbs[] = {
        { "--export-csv", "-" },
        { "--wind-rose", rose, "--station", "Perth" },
        { "--purge-before", "2026-12-01", "--yes" },
    };
    for (const QStringList& verb : verbs) {
        SCOPED_TRACE(verb.join(u' ').toStdString());
        Program program(kZephyrix, false);
        ASSERT_TRUE(program.Start(verb + QStringList { "--database", pipe }));
        ASSERT_EQ(program.Finish(5000), 1);
        EXPECT_EQ(
            program.Err(), QStringLiteral("'%1' is not a Zephyrix database: not a regular file\n").arg(pipe));
        EXPECT_EQ(program.Out(), "");
    }
    EXPECT_FALSE(QFile::exists(rose));
}

TEST_F(VerbDatabase, folderThatNobodyCanWrite_isReadByTheExportAndTheRose)
{
    // Root passes every permission bit: the verbs then run as a user that the bits hold back.
    const bool root = ::geteuid() == 0;
    const QString folder = QFileInfo(m_path).absolutePath();
    const QString out = m_database.FilePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    // The other user needs the search bit on the folders above the database to reach it at all.
    for (const QString& open : { m_database.Dir(), QFileInfo(folder).absolutePath() })
        ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(out).constData(), 0777), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(m_path).constData(), 0644), 0);
    // With the folder known to hold just the database, the same check at the end shows that the
    // runs left no side file.
    ASSERT_EQ(QDir(folder).entryList(QDir::Files), QStringList({ "Data.db" }));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    // The groups go before the user, as a process that has given up root may no longer change
    // them. A failed step ends the child with 125, so it cannot pass as a run without rights.
    const auto asNobody = [root] {
        if (root && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            ::_exit(125);
    };

    const ProgramRun csv = RunScripted(kZephyrix, { "--export-csv", "-", "--database", m_path }, asNobody);
    const QString rose = out + QStringLiteral("/rose.csv");
    const ProgramRun table = RunScripted(
        kZephyrix, { "--wind-rose", rose, "--station", "Perth", "--database", m_path }, asNobody);
    ::chmod(QFile::encodeName(folder).constData(), 0755);

    EXPECT_EQ(csv.code, 0) << csv.err.toStdString();
    EXPECT_EQ(csv.err, "");
    EXPECT_EQ(csv.out,
        "Station,Time,Temperature (C),Wind Direction,Wind Speed (kts),Wind Gust (kts),Wind Direction "
        "(deg)\r\n"
        "Perth,2026-12-22T14:00:00,21.5,N,12.5,,\r\n");
    EXPECT_EQ(table.code, 0) << table.err.toStdString();
    EXPECT_EQ(table.err, "");
    // The single observation, N at 12.5, counts once, in the third of the row's six numbers.
    EXPECT_TRUE(ReadFileBytes(rose).contains("\r\nN,0,0,1,0,0,0\r\n")) << ReadFileBytes(rose).constData();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList({ "Data.db" }));
}
} // namespace
