#include <gtest/gtest.h>

#include <set>
#include <unordered_map>

#include <QCoreApplication>

#include "Args.h"
#include "DbRows.h"
#include "ComputerZone.h"
#include "TempDatabase.h"
#include "db/DaoDatabase.h"
#include "rose/RoseCount.h"
#include "rose/RoseFile.h"

namespace {
// Twenty days of Albany every seven minutes, its rows split between the two stations of that name, with
// every direction, now and then none or one outside the 16, and speeds from calm to a gale; Perth beside it.
// The same observations are added to expected as they are written, when within from and until.
class RoseCount : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_path = m_database.Create();
        CDaoDatabase db;
        db.Open(m_path);
        db.Execute(QStringLiteral("INSERT INTO Station (Station) VALUES ('Perth'), ('Albany'), ('Albany')"));
        db.Execute(QStringLiteral("INSERT INTO WindDirection VALUES (17, 'VAR', NULL)"));
        for (const QString& row :
            Rows(db, QStringLiteral("SELECT DirectionID, Direction FROM WindDirection"))) {
            const QStringList fields = row.split(u'|');
            m_sectors[fields[0].toInt()] = CWindRose::SectorNamed(fields[1]);
        }
        db.Execute(QStringLiteral("BEGIN"));
        const QDateTime start(QDate(2026, 12, 1), QTime(0, 3));
        for (int i = 0; i < 20 * 24 * 60 / 7; ++i) {
            m_rows.push_back(
                { start.addSecs(i * 7 * 60), i % 13 == 0 ? 0 : i % 17 + 1, (i * 37) % 450 / 10.0 });
            const Row& row = m_rows.back();
            InsertObservations(db, QStringLiteral("VALUES (?1, ?2, 20, ?3, ?4), (1, ?2, 20, 1, 5)"),
                { qint64(2 + i % 2), row.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                    row.direction ? SqlValue(qint64(row.direction)) : SqlValue(),
                    i % 29 == 0 ? SqlValue() : SqlValue(row.knots) });
        }
        // Two rows in three have a gust, some of them beside no mean speed.
        db.Execute(QStringLiteral("UPDATE Observations SET WindGust = 40 - coalesce(WindSpeed, 0) "
                                  "WHERE StationID > 1 AND ObsTimeUtc % 3 <> 0"));
        for (const QString& time : Rows(db,
                 QStringLiteral("SELECT ObsTime FROM Observations WHERE WindGust IS NOT NULL ORDER BY 1")))
            m_gusts.insert(QDateTime::fromString(time, QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        db.Execute(QStringLiteral("COMMIT"));
    }

    struct Row {
        QDateTime time;
        int direction; // 0: none
        double knots;
    };

    CWindRose Expected(
        const std::optional<QDateTime>& from, const std::optional<QDateTime>& until, bool gusts) const
    {
        CWindRose rose;
        for (std::size_t i = 0; i < m_rows.size(); ++i) {
            const Row& row = m_rows[i];
            if ((from && row.time < *from) || (until && row.time >= *until))
                continue;
            const auto sector = m_sectors.find(row.direction);
            const double knots = i % 29 == 0 ? 0 : row.knots;
            const bool has = gusts ? m_gusts.contains(row.time) : i % 29 != 0;
            rose.Add(sector == m_sectors.end() ? std::nullopt : sector->second,
                has ? std::optional<double>(gusts ? 40 - knots : knots) : std::nullopt);
        }
        return rose;
    }

    Args m_args { {} };
    QCoreApplication m_app { m_args.argc(), m_args.argv() };
    TempDatabase m_database;
    QString m_path;
    std::vector<Row> m_rows;
    std::set<QDateTime> m_gusts; // the times of Albany's rows with a gust
    std::unordered_map<int, std::optional<int>> m_sectors;
};
} // namespace

TEST(RoseCountByInstant, aDay_runsFromItsLocalMidnightToTheNext_twentyThreeOrTwentyFiveHoursAtTheChanges)
{
    Args args { {} };
    QCoreApplication app { args.argc(), args.argv() };
    const ComputerZone london("Europe/London");
    TempDatabase temp;
    const QString path = temp.Create();
    {
        CDaoDatabase db;
        db.Open(path);
        db.Execute(QStringLiteral("INSERT INTO Station (Station) VALUES ('Perth')"));
        // Every ten minutes around both changes of the clocks and an ordinary day, recorded where the clock
        // keeps UTC: only the instants tell London's days.
        db.Execute(QStringLiteral(
            "WITH RECURSIVE n(t) AS (SELECT unixepoch(column1) FROM (VALUES ('2026-03-27 20:00:00'), "
            "('2026-10-24 20:00:00')) UNION ALL SELECT t + 600 FROM n WHERE (t - unixepoch('2026-03-27 "
            "20:00:00')) % (86400 * 211) < 3 * 86400) INSERT INTO Observations (StationID, ObsTime, AirTemp, "
            "WindDirID, WindSpeed, ObsTimeUtc) SELECT 1, datetime(t, 'unixepoch'), 10, 1, 5, t FROM n"));
    }
    struct Case {
        QDate day;
        long long rows;
    };
    const Case cases[] = {
        { QDate(2026, 3, 28), 24 * 6 },
        { QDate(2026, 3, 29), 23 * 6 },
        { QDate(2026, 10, 25), 25 * 6 },
        { QDate(2026, 10, 26), 24 * 6 },
    };
    for (const Case& c : cases) {
        WindRoseRequest request;
        request.database = path;
        request.station = QStringLiteral("Perth");
        request.from = QDateTime(c.day, QTime(0, 0));
        request.until = QDateTime(c.day.addDays(1), QTime(0, 0));
        const WindRoseCount count = CountWindRose(request);
        ASSERT_TRUE(count.rose) << count.error.toStdString();
        EXPECT_EQ(count.rose->Total(), c.rows) << c.day.toString(Qt::ISODate).toStdString();
    }
}

TEST_F(RoseCount, aLongPeriod_countsEveryObservationOnceWhateverItsSplit)
{
    const QDateTime midway(QDate(2026, 12, 9), QTime(7, 0));
    struct Case {
        std::optional<QDateTime> from;
        std::optional<QDateTime> until;
    };
    const Case cases[] = {
        { std::nullopt, std::nullopt },
        // Ends on an observation: from takes it, until leaves it.
        { m_rows[100].time, m_rows[2000].time },
        { midway, std::nullopt },
        { std::nullopt, midway },
        // Less than the span worth splitting.
        { m_rows[10].time, m_rows[60].time },
    };
    // One counter for all of them, as a window keeps one from choice to choice.
    CRoseCounter counter;
    for (const bool gusts : { false, true }) {
        for (const Case& c : cases) {
            WindRoseRequest request;
            request.database = m_path;
            request.station = QStringLiteral("Albany");
            request.from = c.from;
            request.until = c.until;
            request.gusts = gusts;
            const WindRoseCount count = counter.Count(request);
            ASSERT_TRUE(count.rose) << count.error.toStdString();
            const CWindRose expected = Expected(c.from, c.until, gusts);
            EXPECT_GT(expected.Total(), 0);
            EXPECT_EQ(WindRoseTable(*count.rose), WindRoseTable(expected))
                << (gusts ? "gusts " : "mean ") << (c.from ? c.from->toString().toStdString() : "open")
                << " to " << (c.until ? c.until->toString().toStdString() : "open");
        }
    }
}
