#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include <QStringList>

#include "ComputerZone.h"
#include "DbRows.h"
#include "TempDatabase.h"
#include "core/Instant.h"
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
        InsertObservations(m_db,
            QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 10) "
                           "SELECT s.StationID, datetime('2026-12-22', '+' || x || ' hours'), x, "
                           "x % 16 + 1, x * s.StationID FROM n, Station AS s"));
    }

    static QString Time(const HistoryRow& row) { return row.obsTime.Format(QStringLiteral("%d %H:%M")); }

    // The time of each row, walking down the history a page at a time from below, or its newest.
    static QStringList Down(CHistoryPages& pages, int pageRows, std::optional<HistoryKey> below = {})
    {
        QStringList times;
        for (int page = 0; page < 100; ++page) {
            const std::vector<HistoryRow> rows = pages.Older(below, pageRows);
            for (const HistoryRow& row : rows)
                times << Time(row);
            if (rows.empty())
                break;
            below = rows.back().key;
        }
        return times;
    }

    // The same walking up from the oldest row, newest first as the list shows them.
    static QStringList Up(CHistoryPages& pages, int pageRows)
    {
        std::vector<HistoryRow> oldest = pages.Oldest(1);
        if (oldest.empty())
            return {};
        QStringList times(Time(oldest[0]));
        HistoryKey above = oldest[0].key;
        for (int page = 0; page < 100; ++page) {
            const std::vector<HistoryRow> rows = pages.Newer(above, pageRows);
            for (auto row = rows.rbegin(); row != rows.rend(); ++row)
                times.prepend(Time(*row));
            if (rows.empty())
                break;
            above = rows.front().key;
        }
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

TEST_F(HistoryPages, pagesOfAnySizeEitherWay_giveTheStationsRowsNewestFirstEachOnce)
{
    // Pages of one row, around the history's length, and beyond it.
    for (const int pageRows : { 1, 3, 5, 9, 10, 11, 2000 }) {
        SCOPED_TRACE(pageRows);
        CHistoryPages pages(m_db, QStringLiteral("Sandy Point"));
        EXPECT_EQ(Down(pages, pageRows), Hours(10, 1));
        EXPECT_EQ(Up(pages, pageRows), Hours(10, 1));
    }
}

TEST_F(HistoryPages, pagesOfEitherEnd_comeNewestFirst)
{
    CHistoryPages pages(m_db, QStringLiteral("Sandy Point"));
    const auto times = [](const std::vector<HistoryRow>& rows) {
        QStringList texts;
        for (const HistoryRow& row : rows)
            texts << Time(row);
        return texts;
    };
    EXPECT_EQ(times(pages.Older(std::nullopt, 3)), Hours(10, 8));
    EXPECT_EQ(times(pages.Oldest(3)), Hours(3, 1));
    EXPECT_EQ(times(pages.Oldest(30)), Hours(10, 1));
    EXPECT_EQ(pages.Count(), 10);
}

TEST_F(HistoryPages, seeksByPositionAndByTime_landOnTheRowThere)
{
    // Readings an hour apart: the time a fraction of the way down is the place as well.
    const struct {
        double fraction;
        std::int64_t position;
        int newestHour;
    } cases[] = { { 0.0, 0, 10 }, { 1.0 / 18, 1, 9 }, { 0.5, 5, 5 }, { 1.0, 9, 1 }, { 2.0, 9, 1 } };
    CHistoryPages pages(m_db, QStringLiteral("Sandy Point"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        const std::vector<HistoryRow> byTime = pages.FromFraction(c.fraction, 2);
        ASSERT_FALSE(byTime.empty());
        EXPECT_EQ(Time(byTime[0]), Hours(c.newestHour, c.newestHour)[0]);
        const std::vector<HistoryRow> byPlace = pages.FromPosition(c.position, 2);
        ASSERT_FALSE(byPlace.empty());
        EXPECT_EQ(Time(byPlace[0]), Time(byTime[0]));
    }
    EXPECT_TRUE(pages.FromPosition(10, 2).empty());
}

TEST_F(HistoryPages, readings_keepTheirValuesAndTheirGaps)
{
    InsertObservations(m_db, QStringLiteral("VALUES (2, '2026-12-23 00:00:00', NULL, NULL, NULL)"));
    CHistoryPages pages(m_db, QStringLiteral("Cape Leeuwin"));
    const std::vector<HistoryRow> rows = pages.Older(std::nullopt, 2);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(std::isnan(rows[0].airTemp));
    EXPECT_EQ(rows[0].windDirId, -1);
    EXPECT_TRUE(std::isnan(rows[0].windSpeed));
    EXPECT_EQ(rows[1].obsTime, DateTime(2026, 12, 22, 10, 0, 0));
    EXPECT_EQ(rows[1].key.time, SqlValue(std::int64_t(InstantOfLocal(DateTime(2026, 12, 22, 10, 0, 0)))));
    EXPECT_EQ(rows[1].airTemp, 10.0f);
    EXPECT_EQ(rows[1].windDirId, 11);
    EXPECT_EQ(rows[1].windSpeed, 20.0f);
}

TEST_F(HistoryPages, unknownStation_hasNoRows)
{
    CHistoryPages pages(m_db, QStringLiteral("Nowhere"));
    EXPECT_TRUE(pages.Older(std::nullopt, 10).empty());
    EXPECT_TRUE(pages.Oldest(10).empty());
    EXPECT_TRUE(pages.FromFraction(0.5, 10).empty());
    EXPECT_EQ(pages.Count(), 0);
}

TEST_F(HistoryPages, rowsRecordedOrDeletedWhilePaging_neitherRepeatNorSkipTheRowsBelow)
{
    CHistoryPages pages(m_db, QStringLiteral("Sandy Point"));
    QStringList times;
    const std::vector<HistoryRow> first = pages.Older(std::nullopt, 4);
    for (const HistoryRow& row : first)
        times << Time(row);
    // A poll records a newer reading, and the row at the page's edge goes, as a purge or another program
    // may take it.
    InsertObservations(m_db, QStringLiteral("VALUES (1, '2026-12-23 09:00:00', 1, 1, 1)"));
    m_db.Execute(
        QStringLiteral("DELETE FROM Observations WHERE StationID = 1 AND ObsTime = '2026-12-22 07:00:00'"));
    times << Down(pages, 4, first.back().key);
    EXPECT_EQ(times, Hours(10, 7) + Hours(6, 1));
    // Above the first page the new reading is all there is.
    const std::vector<HistoryRow> newer = pages.Newer(first.front().key, 4);
    ASSERT_EQ(newer.size(), 1u);
    EXPECT_EQ(Time(newer[0]), u"23 09:00");
}

TEST_F(HistoryPages, autumnPagesOfTheRepeatedHour_comeNewestFirstByInstant_acrossEveryPageEdge)
{
    const ComputerZone london("Europe/London");
    m_db.Execute(QStringLiteral("INSERT INTO Station (Station) VALUES ('Portland Bill')"));
    // On 25 October 2026 the clocks go back at 01:00 UTC: 01:55 BST is 00:55 UTC, and 01:05 GMT, recorded
    // after it, is 01:05 UTC, though its local text sorts before the earlier reading's.
    // Each row with its instant as the recorder keeps it: SQLite alone would read 01:55 as GMT.
    m_db.Execute(
        QStringLiteral("INSERT INTO Observations (StationID, ObsTime, AirTemp, WindDirID, WindSpeed, "
                       "ObsTimeUtc) SELECT 3, datetime(t, 'unixepoch', 'localtime'), n, 1, 1, t FROM "
                       "(SELECT 1792885500 AS t, 1 AS n UNION ALL SELECT 1792889700, 2 "
                       "UNION ALL SELECT 1792890300, 3 UNION ALL SELECT 1792890900, 4)"));
    ASSERT_EQ(Rows(m_db,
                  QStringLiteral("SELECT ObsTime, ObsTimeUtc FROM Observations WHERE StationID = 3 "
                                 "ORDER BY AirTemp")),
        QStringList({ "2026-10-25 00:45:00|1792885500", "2026-10-25 01:55:00|1792889700",
            "2026-10-25 01:05:00|1792890300", "2026-10-25 01:15:00|1792890900" }));
    const QStringList newestFirst({ "25 01:15", "25 01:05", "25 01:55", "25 00:45" });
    for (const int pageRows : { 1, 2, 3, 20 }) {
        SCOPED_TRACE(pageRows);
        CHistoryPages pages(m_db, QStringLiteral("Portland Bill"));
        EXPECT_EQ(Down(pages, pageRows), newestFirst);
        EXPECT_EQ(Up(pages, pageRows), newestFirst);
    }
    // A fifth of the way back from 01:15 GMT is 00:57 UTC: the reading at or before it is 01:55 BST.
    CHistoryPages pages(m_db, QStringLiteral("Portland Bill"));
    EXPECT_EQ(Time(pages.FromFraction(0.2, 1).at(0)), u"25 01:55");
}
