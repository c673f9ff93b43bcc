/*
 * Checks that CObservationPurge deletes the same rows as a plain DELETE before a bound, but in
 * chunks, oldest first, so that it can report progress, be stopped and let other connections write
 * in between. Run calls its callback once before deleting anything and then after each chunk, with
 * the rows done and the total; returning false ends the purge. The tests use that callback to
 * inspect the table, to stop early and to write from a second connection.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "DbRows.h"
#include "TempDatabase.h"
#include "db/DaoDatabase.h"
#include "db/ObservationPurge.h"

namespace {
// The bound is exclusive: a reading at midnight on 10 December stays.
const DateTime kBefore(2026, 12, 10);

class ObservationPurge : public testing::Test {
protected:
    void SetUp() override
    {
        m_path = m_temp.Create();
        m_db.Open(m_path);
        // Two stations hourly over the twenty days before the bound and two from it, and station 3 every
        // minute on the last day before it, so that the record is uneven over time. A row without a station
        // and a time as a number are deleted as a plain DELETE would.
        m_db.Execute(QStringLiteral(
            "WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < 22 * 24 - 1) "
            "INSERT INTO Observations SELECT s, datetime('2026-11-20', '+' || x || ' hours'), x, 1, s "
            "FROM n, (SELECT 1 AS s UNION ALL SELECT 2)"));
        // These 1440 rows fall on one day, against 48 hourly ones, so chunks cut by equal spans of
        // time would be far too large here.
        m_db.Execute(
            QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < 1439) "
                           "INSERT INTO Observations SELECT 3, datetime('2026-12-09', '+' || x || ' "
                           "minutes'), 1, 1, 1 FROM n"));
        // SQLite sorts numbers before text, so the time 46000 counts as earlier than any text
        // bound.
        m_db.Execute(QStringLiteral("INSERT INTO Observations VALUES (NULL, '2026-11-01 00:00:00', 1, 1, 1), "
                                    "(2, 46000, 1, 1, 1)"));
    }

    long long Count(const QString& where)
    {
        return Scalar(m_db, QStringLiteral("SELECT count(*) FROM Observations WHERE ") + where).toLongLong();
    }

    TempDatabase m_temp;
    QString m_path;
    CDaoDatabase m_db;
};

TEST_F(ObservationPurge, deletesExactlyWhatAPlainDeleteWould_inChunksOldestFirst)
{
    const long long toDelete = Count(QStringLiteral("ObsTime < '2026-12-10 00:00:00'"));
    // Together with the count above this covers each row whose time is not NULL, so the two counts
    // account for the whole table.
    const long long toKeep = Count(QStringLiteral("NOT (ObsTime < '2026-12-10 00:00:00')"));
    CObservationPurge purge(m_db, kBefore, 100);
    EXPECT_EQ(purge.Total(), toDelete);

    std::vector<std::pair<long long, long long>> calls;
    QString previousOldest;
    bool oldestFirst = true;
    const long long deleted = purge.Run([&](long long done, long long total) {
        calls.emplace_back(done, total);
        if (done == 0)
            return true;
        // Whatever is gone after a chunk is everything before the oldest time left.
        const QString oldest = Scalar(
            m_db, QStringLiteral("SELECT min(ObsTime) FROM Observations WHERE typeof(ObsTime) = 'text'"));
        // The oldest text time may only move forward, and nothing may be left below it. The number
        // 46000 compares below any text, so that row has to go with the first chunk. Times in this
        // format sort as text in the order of time.
        oldestFirst = oldestFirst && oldest >= previousOldest
            && Count(QStringLiteral("ObsTime < '%1'").arg(oldest)) == 0;
        previousOldest = oldest;
        return true;
    });

    EXPECT_EQ(deleted, toDelete);
    EXPECT_EQ(Count(QStringLiteral("ObsTime < '2026-12-10 00:00:00'")), 0);
    EXPECT_EQ(Count(QStringLiteral("1")), toKeep);
    EXPECT_TRUE(oldestFirst);
    // 480 of each hourly station's 528 rows lie before the bound; with the 1440 of station 3 and
    // the two odd rows that makes 2402 to delete, or about 24 chunks.
    ASSERT_GE(calls.size(), 10u) << "chunks of about 100 rows";
    EXPECT_EQ(calls.front(), std::make_pair(0LL, toDelete));
    EXPECT_EQ(calls.back(), std::make_pair(toDelete, toDelete));
    // The uneven last day is split too: no chunk is more than twice the asked size.
    for (size_t i = 1; i < calls.size(); ++i)
        EXPECT_LE(calls[i].first - calls[i - 1].first, 200) << "chunk " << i;
}

TEST_F(ObservationPurge, stoppedHalfWay_leavesAPrefixGone_andASecondPurgeFinishes)
{
    const long long toDelete = Count(QStringLiteral("ObsTime < '2026-12-10 00:00:00'"));
    int chunks = 0;
    // The first call comes before any deletion, so the calls that return true allow three chunks,
    // and the fourth call stops the purge after the third.
    const long long deleted
        = CObservationPurge(m_db, kBefore, 200).Run([&](long long, long long) { return ++chunks <= 3; });
    ASSERT_GT(deleted, 0);
    ASSERT_LT(deleted, toDelete);
    const QString oldestLeft = Scalar(m_db, QStringLiteral("SELECT min(ObsTime) FROM Observations"));
    // Stopping leaves no gaps: what is gone is all that was older than the oldest row left.
    EXPECT_EQ(Count(QStringLiteral("ObsTime < '%1'").arg(oldestLeft)), 0);
    EXPECT_EQ(Count(QStringLiteral("ObsTime < '2026-12-10 00:00:00'")), toDelete - deleted);
    EXPECT_EQ(Scalar(m_db, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));

    // A new purge counts afresh, so its total is only what the first one left, and Run also works
    // without a callback.
    CObservationPurge second(m_db, kBefore);
    EXPECT_EQ(second.Total(), toDelete - deleted);
    EXPECT_EQ(second.Run(), toDelete - deleted);
    EXPECT_EQ(Count(QStringLiteral("ObsTime < '2026-12-10 00:00:00'")), 0);
}

TEST_F(ObservationPurge, anotherConnectionRecordsBetweenChunks_withoutWaiting)
{
    CDaoDatabase writer;
    writer.Open(m_path);
    // With no timeout the writer fails at once if the purge still holds the write lock during the
    // callback, instead of hiding it by waiting.
    writer.Execute(QStringLiteral("PRAGMA busy_timeout = 0"));
    int recorded = 0;
    CObservationPurge(m_db, kBefore, 500).Run([&](long long, long long) {
        CDaoTransaction transaction(writer);
        // The rows are dated from 20 December, beyond the bound, so the purge leaves them alone.
        // Each is a minute later than the one before, so no two share a station and time.
        writer.Execute(QStringLiteral("INSERT INTO Observations VALUES (9, ?, 1, 1, 1)"),
            { DateTime(2026, 12, 20).AddDays(recorded++ / 1440.0) });
        transaction.Commit();
        return true;
    });
    // One call precedes the first chunk, so more than two means that rows were also recorded
    // between chunks.
    EXPECT_GT(recorded, 2);
    EXPECT_EQ(Count(QStringLiteral("StationID = 9")), recorded);
}

TEST_F(ObservationPurge, nothingBeforeTheDay_deletesNothing)
{
    // The row with a number as its time would count as earlier than 2020 too, so it must go for
    // the purge to find nothing.
    m_db.Execute(QStringLiteral("DELETE FROM Observations WHERE typeof(ObsTime) <> 'text'"));
    CObservationPurge purge(m_db, DateTime(2020, 1, 1));
    std::vector<std::pair<long long, long long>> calls;
    EXPECT_EQ(purge.Run([&](long long done, long long total) {
        calls.emplace_back(done, total);
        return true;
    }),
        0);
    // Even an empty purge reports once, with 0 of 0.
    EXPECT_EQ(calls, (std::vector<std::pair<long long, long long>> { { 0, 0 } }));
}
} // namespace
