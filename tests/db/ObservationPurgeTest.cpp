#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "DbRows.h"
#include "ComputerZone.h"
#include "TempDatabase.h"
#include "TextLayoutDatabase.h"
#include "db/DaoDatabase.h"
#include "db/ObservationPurge.h"

namespace {
const Instant kBefore = StartOfLocalDay(QDate(2026, 12, 10));

// Run on a new file and on one of earlier versions, which keeps each row's local time alone.
class ObservationPurge : public testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        if (TextLayout()) {
            m_path = m_temp.FilePath(QStringLiteral("Earlier.db"));
            ASSERT_TRUE(CreateTextLayoutDatabase(m_path));
        } else {
            m_path = m_temp.Create();
        }
        m_db.Open(m_path);
        // Two stations hourly over the twenty days before the bound and two from it, and station 3 every
        // minute on the last day before it, so that the record is uneven over time. A row without a station
        // and a time as a number are deleted as a plain DELETE would.
        Insert(m_db,
            QStringLiteral(
                "WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < 22 * 24 - 1) "
                "SELECT s, datetime('2026-11-20', '+' || x || ' hours'), x, 1, s "
                "FROM n, (SELECT 1 AS s UNION ALL SELECT 2)"));
        Insert(m_db,
            QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < 1439) "
                           "SELECT 3, datetime('2026-12-09', '+' || x || ' minutes'), 1, 1, 1 FROM n"));
        // Only a file of earlier versions holds a row without a station or a time as a number.
        if (TextLayout())
            Insert(
                m_db, QStringLiteral("VALUES (NULL, '2026-11-01 00:00:00', 1, 1, 1), (2, 46000, 1, 1, 1)"));
    }

    bool TextLayout() const { return GetParam(); }

    void Insert(CDaoDatabase& db, const QString& query, const std::vector<SqlValue>& params = {})
    {
        if (TextLayout())
            db.Execute(QStringLiteral("INSERT INTO Observations ") + query, params);
        else
            InsertObservations(db, query, params);
    }

    long long Count(const QString& where)
    {
        return Scalar(m_db, QStringLiteral("SELECT count(*) FROM Observations WHERE ") + where).toLongLong();
    }

    TempDatabase m_temp;
    QString m_path;
    CDaoDatabase m_db;
};

TEST_P(ObservationPurge, deletesExactlyWhatAPlainDeleteWould_inChunksOldestFirst)
{
    const long long toDelete = Count(QStringLiteral("ObsTime < '2026-12-10 00:00:00'"));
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
        oldestFirst = oldestFirst && oldest >= previousOldest
            && Count(QStringLiteral("ObsTime < '%1'").arg(oldest)) == 0;
        previousOldest = oldest;
        return true;
    });

    EXPECT_EQ(deleted, toDelete);
    EXPECT_EQ(Count(QStringLiteral("ObsTime < '2026-12-10 00:00:00'")), 0);
    EXPECT_EQ(Count(QStringLiteral("1")), toKeep);
    EXPECT_TRUE(oldestFirst);
    ASSERT_GE(calls.size(), 10u) << "chunks of about 100 rows";
    EXPECT_EQ(calls.front(), std::make_pair(0LL, toDelete));
    EXPECT_EQ(calls.back(), std::make_pair(toDelete, toDelete));
    // The uneven last day is split too: no chunk is more than twice the asked size.
    for (size_t i = 1; i < calls.size(); ++i)
        EXPECT_LE(calls[i].first - calls[i - 1].first, 200) << "chunk " << i;
}

TEST_P(ObservationPurge, stoppedHalfWay_leavesAPrefixGone_andASecondPurgeFinishes)
{
    const long long toDelete = Count(QStringLiteral("ObsTime < '2026-12-10 00:00:00'"));
    int chunks = 0;
    const long long deleted
        = CObservationPurge(m_db, kBefore, 200).Run([&](long long, long long) { return ++chunks <= 3; });
    ASSERT_GT(deleted, 0);
    ASSERT_LT(deleted, toDelete);
    const QString oldestLeft = Scalar(m_db, QStringLiteral("SELECT min(ObsTime) FROM Observations"));
    EXPECT_EQ(Count(QStringLiteral("ObsTime < '%1'").arg(oldestLeft)), 0);
    EXPECT_EQ(Count(QStringLiteral("ObsTime < '2026-12-10 00:00:00'")), toDelete - deleted);
    EXPECT_EQ(Scalar(m_db, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));

    CObservationPurge second(m_db, kBefore);
    EXPECT_EQ(second.Total(), toDelete - deleted);
    EXPECT_EQ(second.Run(), toDelete - deleted);
    EXPECT_EQ(Count(QStringLiteral("ObsTime < '2026-12-10 00:00:00'")), 0);
}

TEST_P(ObservationPurge, anotherConnectionRecordsBetweenChunks_withoutWaiting)
{
    CDaoDatabase writer;
    writer.Open(m_path);
    writer.Execute(QStringLiteral("PRAGMA busy_timeout = 0"));
    int recorded = 0;
    CObservationPurge(m_db, kBefore, 500).Run([&](long long, long long) {
        CDaoTransaction transaction(writer);
        Insert(writer, QStringLiteral("VALUES (9, ?, 1, 1, 1)"),
            { DateTime(2026, 12, 20).AddDays(recorded++ / 1440.0) });
        transaction.Commit();
        return true;
    });
    EXPECT_GT(recorded, 2);
    EXPECT_EQ(Count(QStringLiteral("StationID = 9")), recorded);
}

TEST_P(ObservationPurge, nothingBeforeTheDay_deletesNothing)
{
    m_db.Execute(QStringLiteral("DELETE FROM Observations WHERE typeof(ObsTime) <> 'text'"));
    CObservationPurge purge(m_db, StartOfLocalDay(QDate(2020, 1, 1)));
    std::vector<std::pair<long long, long long>> calls;
    EXPECT_EQ(purge.Run([&](long long done, long long total) {
        calls.emplace_back(done, total);
        return true;
    }),
        0);
    EXPECT_EQ(calls, (std::vector<std::pair<long long, long long>> { { 0, 0 } }));
}
INSTANTIATE_TEST_SUITE_P(Layouts, ObservationPurge, testing::Bool(),
    [](const testing::TestParamInfo<bool>& info) { return info.param ? "earlierVersions" : "newFile"; });

TEST(ObservationPurgeByInstant, beforeTheDayAfterTheClocksGoBack_deletesItsWholeLongDay_oldestInstantsFirst)
{
    const ComputerZone london("Europe/London");
    TempDatabase temp;
    CDaoDatabase db;
    db.Open(temp.Create());
    // Every ten minutes from 23:00 on 24 October to 02:00 on 26 October, local time: the 25th has 25
    // hours, the hour from 01:00 twice (summer time, then winter time).
    db.Execute(QStringLiteral(
        "WITH RECURSIVE n(t) AS (SELECT unixepoch('2026-10-24 22:00:00') UNION ALL SELECT t + 600 FROM n "
        "WHERE t < unixepoch('2026-10-26 02:00:00')) INSERT INTO Observations (StationID, ObsTime, AirTemp, "
        "WindDirID, WindSpeed, ObsTimeUtc) SELECT 1, datetime(t, 'unixepoch', 'localtime'), 1, 1, 1, t FROM "
        "n"));
    const auto count = [&db](const QString& where) {
        return Scalar(db, QStringLiteral("SELECT count(*) FROM Observations WHERE ") + where).toLongLong();
    };
    ASSERT_EQ(count(QStringLiteral("ObsTime LIKE '2026-10-25 %'")), 25 * 6);
    db.Execute(QStringLiteral("CREATE TEMP TABLE Recorded AS SELECT ObsTimeUtc FROM Observations"));

    CObservationPurge purge(db, StartOfLocalDay(QDate(2026, 10, 26)), 2);
    EXPECT_EQ(purge.Total(), 6 + 25 * 6);
    bool prefix = true;
    purge.Run([&](long long done, long long) {
        // What is gone is every row before the oldest instant left, through the repeated hour too.
        prefix = prefix
            && Scalar(db,
                   QStringLiteral("SELECT count(*) FROM Recorded WHERE ObsTimeUtc < (SELECT min(ObsTimeUtc) "
                                  "FROM Observations)"))
                    .toLongLong()
                == done;
        return true;
    });
    EXPECT_TRUE(prefix);
    EXPECT_EQ(Rows(db, QStringLiteral("SELECT ObsTime FROM Observations ORDER BY ObsTimeUtc LIMIT 1")),
        QStringList({ "2026-10-26 00:00:00" }));
    EXPECT_EQ(count(QStringLiteral("1")), 2 * 6 + 1);
}
} // namespace
