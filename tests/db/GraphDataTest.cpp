/*
 * Checks how a day or a run of days of one reading is loaded from a station's observations into a
 * series for drawing. The fixture writes a small set of rows to a temporary database, and each
 * test loads a series by station and reading name, then compares its points with literal texts.
 * Because points are turned into text in the order the series holds them, a comparison covers
 * order, time and value together. Tests that alter tables or rows do so after the fixture's caches
 * are loaded, on the same connection the loads use.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "DbRows.h"
#include "TempDatabase.h"
#include "TestPrompt.h"
#include "TraceCapture.h"
#include "settings/AppSettings.h"
#include "db/WindDatabase.h"
#include "db/GraphData.h"

namespace {
class GraphData : public testing::Test {
protected:
    void SetUp() override
    {
        // The path must be set before LoadCaches, since m_data reads from the settings it was
        // constructed with. If an assertion fails here, GoogleTest does not run the test body.
        m_settings.Database = m_temp.Create();
        ASSERT_TRUE(m_data.LoadCaches());
        // The order matters: the observations below refer to these stations by the numbers 1 and
        // 2. Binding the name as a parameter lets the apostrophes in the second one through
        // without escaping.
        for (const char* name : { "Sandy Point", "O'Brien's Point" })
            m_data.Connection().Execute(
                QStringLiteral("INSERT INTO Station (Station) VALUES (?)"), { QString::fromUtf8(name) });
        // Station 1 at the edges of 22 December and just after it; station 2 reports temperature only.
        InsertObservations(m_data.Connection(),
            QStringLiteral(
                "VALUES (1, '2026-12-21 23:59:59', 5, 1, 50), (1, '2026-12-22 "
                "00:00:00', 6, 2, 10),"
                "(1, '2026-12-22 12:00:00', NULL, 3, 30), (1, '2026-12-22 23:59:59', 8, NULL, 20),"
                "(1, '2026-12-23 00:00:00', 9, 4, 99), (2, '2026-12-22 10:00:00', 14.5, NULL, NULL),"
                "(2, '2026-12-22 11:00:00', 3.5, NULL, NULL)"));
    }

    GraphSeries Load(const char* station, const char* reading, const DateTime& day)
    {
        GraphSeries series;
        series.SetStation(QString::fromUtf8(station));
        series.SetReading(QString::fromUtf8(reading));
        LoadSeriesDay(m_data, series, day);
        return series;
    }

    // The date is left out, so in a series over several days the same time can appear more than
    // once, told apart by its value and place.
    static QStringList Points(const GraphSeries& series)
    {
        QStringList points;
        for (const GraphPoint& p : series.m_points)
            points << p.time.FormatC(QStringLiteral("%H:%M:%S=")) + QString::number(p.value);
        return points;
    }

    TempDatabase m_temp;
    TestPrompt m_prompt;
    AppSettings m_settings;
    // Must stay below m_settings, which it is constructed from; members are destroyed in reverse,
    // so it also goes before m_settings and m_temp.
    CWindDatabase m_data { m_settings };
    // A time in the middle of the day: a load that stopped at 14:35 would miss the reading at
    // 23:59:59.
    const DateTime m_day { 2026, 12, 22, 14, 35, 0 };
};
} // namespace

TEST_F(GraphData, day_coversMidnightToTheLastSecondLatestFirst)
{
    const GraphSeries speed = Load("Sandy Point", "Wind Speed", m_day);
    // Both edges of the day belong to it, while the neighbours one second outside, 50 on the 21st
    // and 99 on the 23rd, do not.
    EXPECT_EQ(Points(speed), QStringList({ "23:59:59=20", "12:00:00=30", "00:00:00=10" }));
    EXPECT_EQ(speed.m_firstTime, DateTime(2026, 12, 22, 0, 0, 0));
    EXPECT_EQ(speed.m_lastTime, DateTime(2026, 12, 22, 23, 59, 59));
    // The lowest speed loaded is 10, yet the minimum expected is 0; the maximum is the highest
    // speed, 30.
    EXPECT_EQ(speed.m_minValue, 0.0f);
    EXPECT_EQ(speed.m_maxValue, 30.0f);
    // The time of day of the graph day does not matter.
    EXPECT_EQ(Points(Load("Sandy Point", "Wind Speed", DateTime(2026, 12, 22))), Points(speed));
}

TEST_F(GraphData, eachReading_skipsTheRowsWhereItIsNull)
{
    // Each reading skips its own gaps: noon has no temperature but a speed and a direction, and
    // 23:59:59 has no direction but a temperature.
    EXPECT_EQ(Points(Load("Sandy Point", "Temperature", m_day)), QStringList({ "23:59:59=8", "00:00:00=6" }));
    EXPECT_EQ(
        Points(Load("Sandy Point", "Wind Direction", m_day)), QStringList({ "12:00:00=3", "00:00:00=2" }));
    const GraphSeries onlyTemperature = Load("O'Brien's Point", "Wind Speed", m_day);
    EXPECT_TRUE(onlyTemperature.m_points.empty());
    // With no points the maximum is -1000 and the first time is invalid, so a caller has to check
    // for points before using either.
    EXPECT_EQ(onlyTemperature.m_maxValue, -1000.0f);
    EXPECT_FALSE(onlyTemperature.m_firstTime.IsValid());
    EXPECT_EQ(Points(Load("O'Brien's Point", "Temperature", m_day)),
        QStringList({ "11:00:00=3.5", "10:00:00=14.5" }));
    // Reading names are case-sensitive, and an unknown reading or station gives an empty series
    // instead of an error.
    EXPECT_TRUE(Load("Sandy Point", "wind speed", m_day).m_points.empty());
    EXPECT_TRUE(Load("Nowhere", "Wind Speed", m_day).m_points.empty());
}

TEST_F(GraphData, databaseError_keepsWhatTheSeriesHad)
{
    GraphSeries series;
    series.SetStation(QStringLiteral("Sandy Point"));
    series.SetReading(QStringLiteral("Wind Speed"));
    LoadSeriesDay(m_data, series, m_day);
    ASSERT_EQ(series.m_points.size(), 3u);

    // Renaming the table makes the next load's query fail. The 23rd has one reading, so a load
    // that had worked would leave one point, not the three of the 22nd.
    m_data.Connection().Execute(QStringLiteral("ALTER TABLE Observations RENAME TO Gone"));
    // Begins after the rename, so that the failed load's message comes first in the captured text.
    TraceCapture trace;
    LoadSeriesDay(m_data, series, DateTime(2026, 12, 23));
    EXPECT_EQ(series.m_points.size(), 3u);
    EXPECT_TRUE(trace.All().startsWith(u"DAO Exception: 'no such table: Observations"))
        << trace.All().toStdString();
}

TEST_F(GraphData, range_coversItsDaysEndingOnThePickedDayLatestFirst)
{
    struct Case {
        int days;
        QStringList points;
    };
    // The range counts back from the picked day, which is included: three days ending on the 23rd
    // start on the 21st and so take in its 23:59:59=50. The two midnights are 99 on the 23rd and
    // 10 on the 22nd.
    const Case cases[] = {
        { 0, { "00:00:00=99" } }, // less than a day loads one
        { 1, { "00:00:00=99" } },
        { 2, { "00:00:00=99", "23:59:59=20", "12:00:00=30", "00:00:00=10" } },
        { 3, { "00:00:00=99", "23:59:59=20", "12:00:00=30", "00:00:00=10", "23:59:59=50" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.days);
        GraphSeries series;
        series.SetStation(QStringLiteral("Sandy Point"));
        series.SetReading(QStringLiteral("Wind Speed"));
        LoadSeriesDays(m_data, series, DateTime(2026, 12, 23, 9, 30, 0), c.days);
        EXPECT_EQ(Points(series), c.points);
    }
}

namespace {
// Each point as "time=value", and where the line breaks before it, "|" first.
QStringList Line(const GraphSeries& series)
{
    QStringList points;
    for (const GraphPoint& p : series.m_points)
        points << (p.joined ? QString() : QStringLiteral("|")) + p.time.FormatC(QStringLiteral("%H:%M:%S="))
                + QString::number(p.value);
    return points;
}
} // namespace

TEST_F(GraphData, gusts_breakTheLineAtAnObservationWithoutOne_andDirectionsTakeTheirDegrees)
{
    CDaoDatabase& db = m_data.Connection();
    // Station 1 now has six rows on the 22nd: 00:00, 06:00, 12:00, 18:00, 21:00 and 23:59:59.
    InsertObservations(db,
        QStringLiteral("VALUES (1, '2026-12-22 06:00:00', 7, 5, 12), (1, '2026-12-22 18:00:00', 7, 2, 15),"
                       "(1, '2026-12-22 21:00:00', 7, 3, 15)"));
    // 12:00 and 21:00 report no gust; 23:59:59, the latest, none either, which breaks nothing.
    db.Execute(
        QStringLiteral("UPDATE Observations SET WindGust = CASE ObsTime WHEN '2026-12-22 00:00:00' "
                       "THEN 15 WHEN '2026-12-22 06:00:00' THEN 18.5 WHEN '2026-12-22 18:00:00' "
                       "THEN 22 END, WindDirDeg = CASE ObsTime WHEN '2026-12-22 00:00:00' THEN 181 END"));
    const GraphSeries gust = Load("Sandy Point", "Wind Gust", m_day);
    // Going back in time, 18:00 is the first gust and counts as joined. Noon, without a gust, lies
    // between it and 06:00, so 06:00 starts a new line; nothing lies between 06:00 and 00:00, so
    // they join.
    EXPECT_EQ(Line(gust), QStringList({ "18:00:00=22", "|06:00:00=18.5", "00:00:00=15" }));
    EXPECT_EQ(gust.m_maxValue, 22.0f);
    // Speeds of the same rows join as they always have.
    const GraphSeries speed = Load("Sandy Point", "Wind Speed", m_day);
    EXPECT_TRUE(std::ranges::all_of(speed.m_points, &GraphPoint::joined));

    // Recorded degrees where the row has them, else those of the direction it names: S 180, E 90, NE 45.
    const GraphSeries direction = Load("Sandy Point", "Wind Direction", m_day);
    std::vector<float> degrees;
    std::vector<bool> recorded;
    for (const GraphPoint& point : direction.m_points) {
        degrees.push_back(point.degrees);
        recorded.push_back(point.degreesRecorded);
    }
    // Latest first: 21:00 is E, 18:00 S, 12:00 E, 06:00 NE, and 00:00 is S but has 181 recorded,
    // which wins over 180. The row at 23:59:59 has no direction and gives no point.
    EXPECT_EQ(degrees, std::vector<float>({ 90.0f, 180.0f, 90.0f, 45.0f, 181.0f }));
    EXPECT_EQ(recorded, std::vector<bool>({ false, false, false, false, true }));
}

TEST_F(GraphData, fileWithoutGustsAndDegrees_loadsNoGustsAndDirectionsByTheirNames_withoutAnError)
{
    CDaoDatabase& db = m_data.Connection();
    // The columns are dropped after LoadCaches has run, so a load has to cope with a file whose
    // columns are missing by then.
    for (const char* table : { "Observations", "LatestReadings" }) {
        for (const char* column : { "WindGust", "WindDirDeg" })
            db.Execute(QStringLiteral("ALTER TABLE %1 DROP COLUMN %2")
                           .arg(QLatin1String(table), QLatin1String(column)));
    }
    TraceCapture trace;
    const GraphSeries gust = Load("Sandy Point", "Wind Gust", m_day);
    EXPECT_TRUE(gust.m_points.empty());
    const GraphSeries direction = Load("Sandy Point", "Wind Direction", m_day);
    // Has to be an ASSERT, because the lines below index the first two points.
    ASSERT_EQ(Points(direction), QStringList({ "12:00:00=3", "00:00:00=2" }));
    EXPECT_EQ(direction.m_points[0].degrees, 90.0f);
    EXPECT_EQ(direction.m_points[1].degrees, 180.0f);
    EXPECT_FALSE(direction.m_points[0].degreesRecorded);
    EXPECT_EQ(trace.All(), QString());
}
