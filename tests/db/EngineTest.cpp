/*
 * Checks the database layer against real SQLite files: what it refuses to open, how it reports
 * errors, and what survives a failure or shows up on another connection. Tests start from a new
 * file with a table t, open through the fixture's writable connection; further connections to the
 * same file act as reader, rival writer or outside program. ErrorCode turns the exception thrown
 * by a call into its code, with 0 for none, and Scalar and Rows bring query results back as text.
 */
#include <algorithm>

#include <sqlite3.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include "DbRows.h"
#include "ScopedBusyTimeout.h"
#include "TempDatabase.h"
#include "TraceCapture.h"
#include "db/DaoException.h"

namespace {
class Engine : public testing::Test {
protected:
    void SetUp() override
    {
        m_path = m_temp.FilePath(QStringLiteral("engine.db"));
        m_db.Create(m_path);
        m_db.Execute(QStringLiteral("CREATE TABLE t (k INTEGER, v TEXT)"));
        // The unique index is what makes a repeated k fail as a duplicate key in the tests below.
        m_db.Execute(QStringLiteral("CREATE UNIQUE INDEX t_k ON t (k)"));
    }

    // Declared ahead of m_db, so that the connection is destroyed before the temporary folder's
    // owner.
    TempDatabase m_temp;
    QString m_path;
    CDaoDatabase m_db;
};

// Opens path as an ordinary user, since root writes anywhere: 0 when the open is refused with the code
// and the description given.
int OpenAsAnotherUser(const QString& path, int code, const QString& description)
{
    // The group has to change first, since after setuid the process may no longer change it. The
    // switch cannot be undone, so this function belongs in a child process. A result of 3 means
    // that the switch itself failed.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
        return 3;
    CDaoDatabase db;
    try {
        db.Open(path);
    } catch (const CDaoException& e) {
        // 1 stands for a refusal with another code or text, or one that leaves the database open.
        return e.m_nErrorCode == code && e.m_strDescription == description && !db.IsOpen() ? 0 : 1;
    }
    // The open succeeded although it should have been refused.
    return 2;
}
} // namespace

TEST_F(Engine, open_neverCreatesAFile)
{
    const QString missing = m_temp.FilePath(QStringLiteral("missing.db"));
    CDaoDatabase db;
    // SQLite makes a missing file only when it is opened with the create flag, so the error and
    // the absent file together show that Open goes without it.
    EXPECT_EQ(ErrorCode([&] { db.Open(missing); }), SQLITE_CANTOPEN);
    EXPECT_FALSE(db.IsOpen());
    EXPECT_FALSE(QFileInfo::exists(missing));
}

TEST_F(Engine, open_usesWalFullSyncAndTheBusyTimeout)
{
    // Reopened so that the settings checked are those that Open leaves, not those of Create.
    m_db.Close();
    m_db.Open(m_path);
    EXPECT_EQ(Scalar(m_db, QStringLiteral("PRAGMA journal_mode")), u"wal");
    // SQLite answers with the number of the mode, and 2 is FULL.
    EXPECT_EQ(Scalar(m_db, QStringLiteral("PRAGMA synchronous")), u"2");
    EXPECT_EQ(Scalar(m_db, QStringLiteral("PRAGMA busy_timeout")), u"5000");
}

TEST_F(Engine, fileThatIsNotADatabase_isRefusedAndLeftUntouched)
{
    const QString path = m_temp.FilePath(QStringLiteral("Data.db"));
    const QByteArray text = "Station,Temperature\nSandy Point,14\n";
    WriteFileBytes(path, text);
    CDaoDatabase db;
    // SQLite puts off reading a file until it needs it, so Open itself has to touch the content
    // for the error to come up here and not at the first query.
    EXPECT_EQ(ErrorCode([&] { db.Open(path); }), SQLITE_NOTADB);
    EXPECT_EQ(ReadFileBytes(path), text);
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal")));
}

TEST_F(Engine, readOnlyFile_isRefused)
{
    // Closing the last connection copies the log into the file, so the bytes compared below are
    // the whole database.
    m_db.Close();
    // The other user must be able to read and enter the folder, or the open would fail before the
    // file's own permissions mattered.
    QFile::setPermissions(m_temp.Dir(),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther
            | QFile::ReadGroup | QFile::ExeGroup);
    QFile::setPermissions(m_path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    const QByteArray before = ReadFileBytes(m_path);
    // Root writes any file, so the open runs as an ordinary user in a child process.
    EXPECT_EXIT(
        {
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
                std::_Exit(3);
            CDaoDatabase db;
            std::_Exit(ErrorCode([&] { db.Open(m_path); }) != 0 && !db.IsOpen() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(ReadFileBytes(m_path), before);
}

TEST_F(Engine, readOnlyFolder_saysTheFolderMustBeWritableForTheSideFiles)
{
    m_db.Close();
    const QFile::Permissions readOnly = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup
        | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    const QFile::Permissions everyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
        | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
    // The file is writable for everyone, so the refusal can come only from the folder.
    ASSERT_TRUE(QFile::setPermissions(m_path, everyone));
    ASSERT_TRUE(QFile::setPermissions(m_temp.Dir(), readOnly));
    const QString expected = QStringLiteral("The folder '%1' must be writable: SQLite keeps its side files "
                                            "(engine.db-wal, engine.db-shm) next to the database.")
                                 .arg(m_temp.Dir());
    // The statement runs in a child process, so the change of user does not reach the tests that
    // follow. Exit code 0 needs both the error code and the exact description to match.
    EXPECT_EXIT(std::_Exit(OpenAsAnotherUser(m_path, SQLITE_READONLY_DIRECTORY, expected)),
        testing::ExitedWithCode(0), "");
    // Gives the owner write access again, without which an ordinary user could not remove the
    // folder's files afterwards.
    QFile::setPermissions(m_temp.Dir(), readOnly | QFile::WriteOwner);
}

TEST_F(Engine, writerHeldByAnotherConnection_givesBusyAfterTheTimeoutNotAHang)
{
    constexpr int busyTimeoutMs = 200;
    // Has to be in place before db opens, as the busy_timeout query below confirms that the
    // connection took it up.
    const ScopedBusyTimeout shortWait(busyTimeoutMs);
    CDaoDatabase db;
    db.Open(m_path);
    EXPECT_EQ(Scalar(db, QStringLiteral("PRAGMA busy_timeout")), QString::number(busyTimeoutMs));
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(m_path).constData(), &other, SQLITE_OPEN_READWRITE, nullptr),
        SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock straight away, and this connection keeps it until the
    // ROLLBACK.
    ASSERT_EQ(
        sqlite3_exec(other, "BEGIN IMMEDIATE; INSERT INTO t VALUES (1, 'held')", nullptr, nullptr, nullptr),
        SQLITE_OK);
    QElapsedTimer waited;
    waited.start();
    EXPECT_EQ(
        ErrorCode([&] { db.Execute(QStringLiteral("INSERT INTO t VALUES (2, 'waits')")); }), SQLITE_BUSY);
    // Half the timeout, 100 ms, is enough to show that the call waited and did not fail at once,
    // without depending on exact timing.
    EXPECT_GE(waited.elapsed(), busyTimeoutMs / 2);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // The same connection can write once the lock is gone: a busy error does not spoil it.
    EXPECT_EQ(db.Execute(QStringLiteral("INSERT INTO t VALUES (2, 'after')")), 1);
}

TEST_F(Engine, execute_isWholeOrNothingAndCountsTheRecords)
{
    EXPECT_EQ(m_db.Execute(QStringLiteral("INSERT INTO t VALUES (1, 'a'), (2, 'b'), (3, 'c')")), 3);
    // The values fill the question marks in order, and k 2 and 3 match, so two records are
    // counted.
    EXPECT_EQ(
        m_db.Execute(QStringLiteral("UPDATE t SET v = ? WHERE k >= ?"), { QStringLiteral("z"), qint64(2) }),
        2);
    // The second row collides: neither row is added.
    EXPECT_EQ(ErrorCode([&] { m_db.Execute(QStringLiteral("INSERT INTO t VALUES (4, 'd'), (1, 'again')")); }),
        CDaoException::DuplicateKey);
    EXPECT_EQ(Scalar(m_db, QStringLiteral("SELECT count(*) FROM t")), u"3");
}

TEST_F(Engine, errors_carryTheirCodeAndDescription)
{
    m_db.Execute(QStringLiteral("INSERT INTO t VALUES (1, 'a')"));
    try {
        m_db.Execute(QStringLiteral("INSERT INTO t VALUES (?, ?)"), { qint64(1), QStringLiteral("b") });
        FAIL() << "no exception";
    } catch (const CDaoException& e) {
        // A duplicate key has this code in place of SQLite's own constraint code, while the
        // description keeps SQLite's wording.
        EXPECT_EQ(e.m_nErrorCode, 3022);
        EXPECT_TRUE(e.m_strDescription.contains(u"UNIQUE")) << e.what();
    }
    EXPECT_EQ(ErrorCode([&] { m_db.Execute(QStringLiteral("SELECT * FROM no_such_table")); }), SQLITE_ERROR);
    // Bound text is a value, never SQL; a second statement is refused outright.
    m_db.Execute(QStringLiteral("INSERT INTO t VALUES (9, ?)"), { QStringLiteral("x'); DROP TABLE t; --") });
    EXPECT_EQ(Scalar(m_db, QStringLiteral("SELECT v FROM t WHERE k = 9")), u"x'); DROP TABLE t; --");
    EXPECT_EQ(ErrorCode([&] { m_db.Execute(QStringLiteral("DELETE FROM t WHERE k = 9; DROP TABLE t")); }),
        SQLITE_MISUSE);
    // Rows 1 and 9 are both still there, so the DELETE in front of the second statement did not
    // run either.
    EXPECT_EQ(Scalar(m_db, QStringLiteral("SELECT count(*) FROM t")), u"2");
}

TEST_F(Engine, preparedStatement_runsAgainAfterEachResetAndTwoOnOneQueryReadTheirOwnRows)
{
    CDaoStatement insert
        = m_db.Prepare(QStringLiteral("INSERT INTO t VALUES (?1, ?2)"), CDaoStatement::Use::Kept);
    for (int k = 0; k < 1000; ++k) {
        // SQLite refuses new bindings on a statement that has run and has not been reset, so the
        // reset comes first in each round.
        insert.Reset();
        // Parameters are numbered from 1, while the columns read further down are numbered from 0.
        insert.BindInt(1, k);
        insert.BindText(2, QStringLiteral("v"));
        EXPECT_EQ(insert.Execute(), 1);
    }
    // A reset takes the bindings too: nothing is left bound from the last run.
    insert.Reset();
    insert.BindInt(1, 1000);
    insert.Execute();
    // count(v) skips NULL: 1001 rows but 1000 values means that the last row got no text. A
    // binding left over would give 1001|1001.
    EXPECT_EQ(Rows(m_db, QStringLiteral("SELECT count(*), count(v) FROM t")), QStringList({ "1001|1000" }));

    CDaoStatement first = m_db.Prepare(QStringLiteral("SELECT k FROM t ORDER BY k"));
    CDaoStatement second = m_db.Prepare(QStringLiteral("SELECT k FROM t ORDER BY k"));
    ASSERT_TRUE(first.Step());
    ASSERT_TRUE(first.Step());
    ASSERT_TRUE(second.Step());
    // first has taken two steps and stands on k 1, second has taken one and stands on k 0. A
    // shared position would have put second further on.
    EXPECT_EQ(first.ColumnInt(0), 1);
    EXPECT_EQ(second.ColumnInt(0), 0);
}

// A reader of the window beside another connection that records, as the recording thread's does.
TEST_F(Engine, readOnlyReader_seesEachCommitOfAWriterAsTheFileGrowsAndShrinks)
{
    CDaoDatabase reader;
    reader.OpenReadOnly(m_path);
    EXPECT_EQ(
        ErrorCode([&] { reader.Execute(QStringLiteral("INSERT INTO t VALUES (1, 'x')")); }), SQLITE_READONLY);

    CDaoDatabase writer;
    writer.Open(m_path);
    // Inserts one row for each number from ?1 to ?2, with a text of 1000 letters. The step from
    // 101 to 5000 thus adds 4900 rows, about 4.9 MB.
    const QString rows
        = QStringLiteral("WITH RECURSIVE n(x) AS (SELECT ?1 UNION ALL SELECT x + 1 FROM n WHERE x < ?2) "
                         "INSERT INTO t SELECT x, printf('%.1000c', 'a') FROM n");
    // TRUNCATE copies the whole log into the file and empties the log. It cannot finish while a
    // reader still uses the log, so the reader has no query open between the steps.
    const QString checkpoint = QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)");
    struct Step {
        QString sql;
        std::vector<SqlValue> params;
    };
    // Rows in the log, copied into the file, many more that grow it, and a file cut back to a few pages.
    const Step steps[] = {
        { rows, { qint64(1), qint64(100) } },
        { checkpoint, {} },
        { rows, { qint64(101), qint64(5000) } },
        { checkpoint, {} },
        { QStringLiteral("DELETE FROM t WHERE k > 10"), {} },
        { QStringLiteral("VACUUM"), {} },
        { checkpoint, {} },
    };
    const QString summary = QStringLiteral("SELECT count(*), total(length(v)) FROM t");
    qint64 largest = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.sql.toStdString());
        writer.Execute(step.sql, step.params);
        // Keeps the peak size, which the file must fall well below after the delete and VACUUM.
        largest = std::max(largest, QFileInfo(m_path).size());
        EXPECT_EQ(Scalar(reader, summary), Scalar(writer, summary));
    }
    // Ten rows of 5000 are left, so the file has to end up below a tenth of its peak. This proves
    // that the reader was also tested across a real shrink.
    EXPECT_LT(QFileInfo(m_path).size() * 10, largest);

    // A query under way keeps the rows that it began with while the writer changes them all and copies
    // what it can into the file: the copy leaves the pages that the reader still takes from there.
    CDaoStatement values = reader.Prepare(QStringLiteral("SELECT v FROM t ORDER BY k"));
    // The first step fixes the state that this query reads, so it has to come before the update.
    ASSERT_TRUE(values.Step());
    writer.Execute(QStringLiteral("UPDATE t SET v = 'b'"));
    // PASSIVE copies what it can without waiting. TRUNCATE would wait for the reader, whose query
    // cannot move on while this same thread is waiting.
    writer.Execute(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
    int unchanged = 0;
    // The first row was already fetched by the Step above, so it is read before stepping again.
    do
        unchanged += values.ColumnText(0).startsWith(u'a') ? 1 : 0;
    while (values.Step());
    EXPECT_EQ(unchanged, 10);
    // The earlier query has run to its end, so this one begins on the newest state and finds only
    // the new value.
    EXPECT_EQ(Scalar(reader, QStringLiteral("SELECT group_concat(DISTINCT v) FROM t")), u"b");
}

// Another program shortens the file under a reader, with truncate or a copy over it: the read fails, and
// the process goes on.
TEST_F(Engine, fileShortenedByAnotherHandleUnderAReader_failsTheReadAndNothingElse)
{
    m_db.Execute(
        QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 2000) "
                       "INSERT INTO t SELECT x, printf('%.1000c', 'a') FROM n"));
    // Moves the rows out of the log into the main file, the only one that is copied below.
    m_db.Execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    for (const qint64 keep : { qint64(0), qint64(8192), QFileInfo(m_path).size() / 2 }) {
        SCOPED_TRACE(keep);
        const QString copy = m_temp.FilePath(QStringLiteral("copy.db"));
        // QFile::copy does not overwrite, so the copy of the round before has to go first.
        QFile::remove(copy);
        ASSERT_TRUE(QFile::copy(m_path, copy));
        CDaoDatabase reader;
        reader.OpenReadOnly(copy);
        // Relies on SQLite walking the index t_k for the order. A separate sort would read the
        // rows during the first Step, before the file is cut.
        CDaoStatement values = reader.Prepare(QStringLiteral("SELECT v FROM t ORDER BY k"));
        ASSERT_TRUE(values.Step());
        QFile other(copy);
        ASSERT_TRUE(other.resize(keep));
        // Steps on until a read throws. A code of 0 would mean that the query reached its end as
        // if the file were whole.
        const int code = ErrorCode([&] {
            while (values.Step()) { }
        });
        EXPECT_NE(code, 0);
        // A new query on the same connection has to fail too, not answer from what is left.
        EXPECT_NE(ErrorCode([&] { Scalar(reader, QStringLiteral("SELECT total(length(v)) FROM t")); }), 0);
    }
}

TEST_F(Engine, transactions_keepWhatWasCommittedAndNothingOfAFailedStatement)
{
    {
        CDaoTransaction transaction(m_db);
        m_db.Execute(QStringLiteral("INSERT INTO t VALUES (1, 'kept')"));
        // A statement that fails part-way takes back its own changes only.
        EXPECT_EQ(ErrorCode([&] {
            m_db.Execute(QStringLiteral("INSERT INTO t VALUES (2, 'undone'), (1, 'clash')"));
        }),
            CDaoException::DuplicateKey);
        m_db.Execute(QStringLiteral("INSERT INTO t VALUES (3, 'kept')"));
        transaction.Commit();
    }
    {
        // Leaves its scope without a Commit, which rolls the insert of row 4 back.
        CDaoTransaction abandoned(m_db);
        m_db.Execute(QStringLiteral("INSERT INTO t VALUES (4, 'lost')"));
    }
    EXPECT_EQ(Rows(m_db, QStringLiteral("SELECT k FROM t ORDER BY k")), QStringList({ "1", "3" }));
}

TEST_F(Engine, readTransaction_readsOneStateWhileAnotherConnectionCommits_andEndsWhenItGoes)
{
    m_db.Execute(QStringLiteral("INSERT INTO t VALUES (1, 'a')"));
    CDaoDatabase reader;
    reader.OpenReadOnly(m_path);
    const QString count = QStringLiteral("SELECT count(*) FROM t");
    {
        const CDaoReadTransaction snapshot(reader, "Engine test");
        EXPECT_TRUE(reader.InTransaction());
        // SQLite fixes what a read transaction sees at its first read, so this query has to come
        // before the insert on the other connection.
        EXPECT_EQ(Scalar(reader, count), u"1");
        m_db.Execute(QStringLiteral("INSERT INTO t VALUES (2, 'b')"));
        EXPECT_EQ(Scalar(reader, count), u"1");
    }
    // The end of the scope has ended the transaction, and the next count sees the second row.
    EXPECT_FALSE(reader.InTransaction());
    EXPECT_EQ(Scalar(reader, count), u"2");
}

TEST_F(Engine, failedTransaction_isRolledBackOnceAndSaysNothingWhenSQLiteDidItAlready)
{
    m_db.Execute(QStringLiteral("CREATE TABLE parent (k INTEGER PRIMARY KEY)"));
    // The deferred reference is checked at the commit, so inserting a child without a parent
    // succeeds and it is Commit that fails.
    m_db.Execute(
        QStringLiteral("CREATE TABLE child (k INTEGER REFERENCES parent (k) DEFERRABLE INITIALLY DEFERRED)"));
    // SQLite ignores this setting inside a transaction, so it is made before the first one starts.
    m_db.Execute(QStringLiteral("PRAGMA foreign_keys=ON"));
    const QString pages = Scalar(m_db, QStringLiteral("PRAGMA page_count"));
    struct Case {
        const char* name;
        const char* statement;
        int code; // of the statement, or of the commit when the statement succeeds
    };
    const Case cases[] = {
        // The file may not grow: SQLite rolls the whole transaction back itself.
        { "full disk", "INSERT INTO t VALUES (2, zeroblob(100000))", SQLITE_FULL },
        // The commit is refused and the transaction stays open for the caller to roll back.
        { "refused commit", "INSERT INTO child VALUES (7)", SQLITE_CONSTRAINT_FOREIGNKEY },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Limits the file to the pages it had before the cases. The one-row insert fits into
        // those, while the blob of 100000 bytes needs new ones.
        m_db.Execute(QStringLiteral("PRAGMA max_page_count=%1").arg(pages));
        TraceCapture trace;
        EXPECT_EQ(ErrorCode([&] {
            // Lives inside the lambda, so its destructor has run by the time the checks below look
            // at the database.
            CDaoTransaction transaction(m_db);
            m_db.Execute(QStringLiteral("INSERT INTO t VALUES (1, 'undone')"));
            m_db.Execute(QString::fromLatin1(c.statement));
            transaction.Commit();
        }),
            c.code);
        // After the full disk no transaction is left, and a ROLLBACK would be an error of its own.
        // An empty trace shows that no such failure was reported.
        EXPECT_EQ(trace.All(), QString());
        EXPECT_FALSE(m_db.InTransaction());
        EXPECT_EQ(Scalar(m_db, QStringLiteral("SELECT count(*) FROM t")), u"0");
        EXPECT_EQ(Scalar(m_db, QStringLiteral("SELECT count(*) FROM child")), u"0");
    }
}

TEST_F(Engine, writeAheadLog_staysBoundedWhenCommitsComeBackToBack)
{
    m_db.Execute(QStringLiteral("CREATE TABLE blobs (b BLOB)"));
    // 160 commits of 1 MiB each, with no pause for the background copy to catch up.
    for (int i = 0; i < 160; ++i) {
        CDaoTransaction transaction(m_db);
        m_db.Execute(QStringLiteral("INSERT INTO blobs VALUES (zeroblob(1048576))"));
        transaction.Commit();
    }
    // The commits write at least 160 MiB in all, so a log below 100 MiB must have been copied into
    // the file and reused along the way.
    EXPECT_LT(QFileInfo(m_path + QStringLiteral("-wal")).size(), 100LL * 1024 * 1024);
}
