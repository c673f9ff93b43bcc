/*
 * Checks how the readings of one station are read back from files of three layouts, one that keeps
 * local times alone and two that also keep instants. The fixture builds a file of the layout under
 * test, and Record fills it with evenly spaced readings of two stations in the London time zone.
 * Each test then reads through CStationRuns, with a CTimeKey made from the same database, and
 * compares local times and speeds. The hour repeated in autumn is tested only on the layouts with
 * instants.
 */
#include <gtest/gtest.h>

#include <vector>

#include <QDateTime>

#include "ComputerZone.h"
#include "DbRows.h"
#include "TempDatabase.h"
#include "TextLayoutDatabase.h"
#include "db/DaoDatabase.h"
#include "db/StationRuns.h"

namespace {
// Local times of the runs read, in order, with their speeds: "01:20 12".
QStringList Times(const std::vector<HealthObservation>& run)
{
    // Each observation must have a speed, because the optional is dereferenced unchecked; Record
    // gives one to every row.
    QStringList times;
    for (const HealthObservation& observation : run)
        times << LocalOfInstant(observation.time).FormatC(QStringLiteral("%H:%M "))
                + QString::number(*observation.knots);
    return times;
}

Instant Utc(const char* utc)
{
    // The strings passed in end in Z, which makes Qt read them as UTC whatever the time zone of
    // the process.
    return QDateTime::fromString(QString::fromLatin1(utc), Qt::ISODate).toSecsSinceEpoch();
}

const char* LayoutName(ObservationLayout layout)
{
    // The result becomes part of a test's name, where GoogleTest accepts only letters, digits and
    // underscores.
    switch (layout) {
    case ObservationLayout::Text:
        return "earlierVersions";
    case ObservationLayout::Indexed:
        return "indexed";
    default:
        return "clustered";
    }
}

class StationRuns : public testing::TestWithParam<ObservationLayout> {
protected:
    void SetUp() override
    {
        if (GetParam() == ObservationLayout::Clustered) {
            m_db.Open(m_temp.Create());
            return;
        }
        const QString path = m_temp.FilePath(QStringLiteral("Earlier.db"));
        ASSERT_TRUE(CreateTextLayoutDatabase(path));
        m_db.Open(path);
        if (GetParam() == ObservationLayout::Indexed) {
            // As an upgrade without room for the rebuild leaves the file.
            m_db.Execute(QStringLiteral("ALTER TABLE Observations ADD COLUMN ObsTimeUtc INTEGER"));
            m_db.Execute(QStringLiteral("DROP INDEX Observations_Station_Time"));
            m_db.Execute(QStringLiteral("CREATE UNIQUE INDEX %1 ON Observations (StationID, ObsTimeUtc)")
                             .arg(QLatin1String(kInstantIndexName)));
        }
        // Guards the set-up itself: if the steps above gave another layout, the tests would pass
        // or fail for the wrong file. A fatal failure here keeps the test body from running.
        ASSERT_EQ(ReadObservationLayout(m_db), GetParam());
    }

    // Station 1 every twenty minutes from the first instant to the last, at 12 knots from direction 9 before
    // the change and 15 knots from it; station 2 at other speeds alongside. A file of earlier versions keeps
    // each row's local time alone.
    void Record(const char* from, const char* until, const char* change)
    {
        // The text layout has no ObsTimeUtc column, so both the column and its value are left out
        // of the statement.
        const bool instants = GetParam() != ObservationLayout::Text;
        // The recursion tests the previous t, so the last instant is included when the span is a
        // multiple of 1200 seconds: 00:00 to 03:00 gives ten readings per station. SQLite's
        // localtime follows the zone of the process.
        m_db.Execute(QStringLiteral(
                         "WITH RECURSIVE n(t) AS (SELECT ?1 UNION ALL SELECT t + 1200 FROM n WHERE t < ?2) "
                         "INSERT INTO Observations (StationID, ObsTime, AirTemp, WindDirID, WindSpeed%1) "
                         "SELECT s, datetime(t, 'unixepoch', 'localtime'), 1, 9, CASE WHEN s = 2 THEN 30 + t "
                         "% 7 WHEN t < ?3 THEN 12 ELSE 15 END%2 FROM n, (SELECT 1 AS s UNION ALL SELECT 2)")
                         .arg(instants ? QStringLiteral(", ObsTimeUtc") : QString(),
                             instants ? QStringLiteral(", t") : QString()),
            { Utc(from), Utc(until), Utc(change) });
    }

    // Declared first, so the zone is in place before the database members exist and outlasts them.
    ComputerZone m_london { "Europe/London" };
    TempDatabase m_temp;
    CDaoDatabase m_db;
};

TEST_P(StationRuns, readOnAnOrdinaryDay_boundAndOrderedByTheFilesTimeColumn)
{
    Record("2026-12-22T00:00:00Z", "2026-12-22T03:00:00Z", "2026-12-22T01:20:00Z");
    // The key is made from the file after SetUp has finished its layout, since the column that
    // holds the time depends on it.
    CStationRuns runs(m_db, CTimeKey(m_db));
    EXPECT_EQ(Times(runs.After(1, Utc("2026-12-22T02:10:00Z"))),
        QStringList({ "02:20 15", "02:40 15", "03:00 15" }));
    // The bound is exclusive: the reading at 02:40 itself is not returned.
    EXPECT_EQ(Times(runs.After(1, Utc("2026-12-22T02:40:00Z"))), QStringList({ "03:00 15" }));
    EXPECT_TRUE(runs.After(1, Utc("2026-12-22T03:00:00Z")).empty());
    // The run goes back only to 01:20, where the speed changed from 12 to 15; station 2's readings
    // at the same times do not break it.
    EXPECT_EQ(Times(runs.LatestRun(1)),
        QStringList({ "01:20 15", "01:40 15", "02:00 15", "02:20 15", "02:40 15", "03:00 15" }));
}

// Only a file that keeps instants holds both 01:00s of the day the clocks go back.
class StationRunsByInstant : public StationRuns { };

TEST_P(StationRunsByInstant, acrossTheRepeatedHour_afterAndTheLatestRunFollowTheInstants)
{
    // 00:20 to 01:40 summer time at 12 knots, then 01:00 to 02:00 winter time at 15.
    Record("2026-10-24T23:20:00Z", "2026-10-25T02:00:00Z", "2026-10-25T01:00:00Z");
    CStationRuns runs(m_db, CTimeKey(m_db));
    // 00:40 UTC is 01:40 summer time, and the next reading, at 01:00 UTC, is 01:00 winter time.
    // Compared as local text, 01:00 and 01:20 would fall before the bound and be lost.
    EXPECT_EQ(Times(runs.After(1, Utc("2026-10-25T00:40:00Z"))),
        QStringList({ "01:00 15", "01:20 15", "01:40 15", "02:00 15" }));
    EXPECT_EQ(Times(runs.After(1, Utc("2026-10-25T00:20:00Z"))),
        QStringList({ "01:40 12", "01:00 15", "01:20 15", "01:40 15", "02:00 15" }));
    EXPECT_EQ(Times(runs.LatestRun(1)), QStringList({ "01:00 15", "01:20 15", "01:40 15", "02:00 15" }));
}

INSTANTIATE_TEST_SUITE_P(Layouts, StationRuns,
    testing::Values(ObservationLayout::Text, ObservationLayout::Indexed, ObservationLayout::Clustered),
    [](const testing::TestParamInfo<ObservationLayout>& info) { return LayoutName(info.param); });
// A derived fixture is a suite of its own to GoogleTest and takes no parameters from its base, so
// it needs this second list.
INSTANTIATE_TEST_SUITE_P(Layouts, StationRunsByInstant,
    testing::Values(ObservationLayout::Indexed, ObservationLayout::Clustered),
    [](const testing::TestParamInfo<ObservationLayout>& info) { return LayoutName(info.param); });
} // namespace
