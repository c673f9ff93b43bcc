#include <gtest/gtest.h>

#include <cmath>

#include <QStringList>

#include "TempDatabase.h"
#include "db/DaoDatabase.h"
#include "db/HistoryPages.h"

namespace {
class HistoryPages : public testing::Test {
protected:
    void SetUp() override
    {
        m_db.Open(m_temp.Create());
        m_db.Execute(
            QStringLiteral("INSERT INTO Station (Station) VALUES ('Sandy Point'), ('Cape Leeuwin')"));
        // Ten readings of Sandy Point an hour apart, with Cape Leeuwin's in between at the same times.
        m_db.Execute(QStringLiteral(
            "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 10) "
            "INSERT INTO Observations SELECT s.StationID, datetime('2026-12-22', '+' || x || ' hours'), x, "
            "x % 16 + 1, x * s.StationID FROM n, Station AS s"));
    }

    // The time of each row, in the order the pages give them.
    static QStringList Times(CHistoryPages& pages, int pageRows)
    {
        QStringList times;
        for (int page = 0; !pages.AtEnd() && page < 100; ++page)
            for (const HistoryRow& row : pages.Next(pageRows))
                times << row.obsTime.Format(QStringLiteral("%d %H:%M"));
        return times;
    }

    // The times of Sandy Point's readings from hour newest down to hour oldest of 22 December.
    static QStringList Hours(int newest, int oldest)
    {
        QStringList hours;
        for (int h = newest; h >= oldest; --h)
            hours << QStringLiteral("22 %1:00").arg(h, 2, 10, QLatin1Char('0'));
        return hours;
    }

    TempDatabase m_temp;
    CDaoDatabase m_db;
};
} // namespace

TEST_F(HistoryPages, pagesOfAnySize_giveTheStationsRowsNewestFirstEachOnce)
{
    // Pages of one row, around the history's length, and beyond it; a page that ends with the history is
    // followed by an empty one.
    for (const int pageRows : { 1, 3, 5, 9, 10, 11, 2000 }) {
        SCOPED_TRACE(pageRows);
        CHistoryPages pages(m_db, QStringLiteral("Sandy Point"));
        EXPECT_FALSE(pages.AtEnd());
        EXPECT_EQ(Times(pages, pageRows), Hours(10, 1));
        EXPECT_TRUE(pages.AtEnd());
        EXPECT_TRUE(pages.Next(pageRows).empty());
    }
}

TEST_F(HistoryPages, readings_keepTheirValuesAndTheirGaps)
{
    m_db.Execute(
        QStringLiteral("INSERT INTO Observations VALUES (2, '2026-12-23 00:00:00', NULL, NULL, NULL)"));
    CHistoryPages pages(m_db, QStringLiteral("Cape Leeuwin"));
    const std::vector<HistoryRow> rows = pages.Next(2);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(std::isnan(rows[0].airTemp));
    EXPECT_EQ(rows[0].windDirId, -1);
    EXPECT_TRUE(std::isnan(rows[0].windSpeed));
    EXPECT_EQ(rows[1].obsTime, DateTime(2026, 12, 22, 10, 0, 0));
    EXPECT_EQ(rows[1].airTemp, 10.0f);
    EXPECT_EQ(rows[1].windDirId, 11);
    EXPECT_EQ(rows[1].windSpeed, 20.0f);
}

TEST_F(HistoryPages, unknownStation_hasNoRows)
{
    CHistoryPages pages(m_db, QStringLiteral("Nowhere"));
    EXPECT_TRUE(pages.AtEnd());
    EXPECT_TRUE(pages.Next(10).empty());
}

TEST_F(HistoryPages, equalTimesAroundAPageEdge_comeEachOnce)
{
    // A file whose index allows a station two readings at one time, as another program may have made it.
    m_db.Execute(QStringLiteral("DROP INDEX Observations_Station_Time"));
    m_db.Execute(
        QStringLiteral("CREATE INDEX Observations_Station_Time ON Observations (StationID, ObsTime)"));
    m_db.Execute(
        QStringLiteral("INSERT INTO Observations VALUES (1, '2026-12-22 08:00:00', 81, 1, 1), "
                       "(1, '2026-12-22 08:00:00', 82, 1, 1), (1, '2026-12-22 08:00:00', 83, 1, 1)"));
    for (const int pageRows : { 1, 2, 3, 4 }) {
        SCOPED_TRACE(pageRows);
        CHistoryPages pages(m_db, QStringLiteral("Sandy Point"));
        QStringList temperatures;
        while (!pages.AtEnd())
            for (const HistoryRow& row : pages.Next(pageRows))
                temperatures << QString::number(row.airTemp);
        EXPECT_EQ(temperatures,
            QStringList({ "10", "9", "83", "82", "81", "8", "7", "6", "5", "4", "3", "2", "1" }));
    }
}

TEST_F(HistoryPages, rowsRecordedOrDeletedWhilePaging_neitherRepeatNorSkipTheRowsBelow)
{
    CHistoryPages pages(m_db, QStringLiteral("Sandy Point"));
    QStringList times;
    for (const HistoryRow& row : pages.Next(4))
        times << row.obsTime.Format(QStringLiteral("%d %H:%M"));
    // A poll records a newer reading, and the row at the page's edge goes, as a purge or another program
    // may take it.
    m_db.Execute(QStringLiteral("INSERT INTO Observations VALUES (1, '2026-12-23 09:00:00', 1, 1, 1)"));
    m_db.Execute(
        QStringLiteral("DELETE FROM Observations WHERE StationID = 1 AND ObsTime = '2026-12-22 07:00:00'"));
    times << Times(pages, 4);
    EXPECT_EQ(times, Hours(10, 7) + Hours(6, 1));
}
