/*
 * Checks the data of one graph line: the texts that describe it, the kind of reading derived from
 * its name, and its points with their bounds. Adding a point widens the value and time bounds,
 * ResetPoints brings back the empty state, and a copy takes the texts and the kind but starts
 * without points.
 */
#include <gtest/gtest.h>

#include "settings/GraphSeries.h"

namespace {
void ExpectReset(const GraphSeries& s)
{
    EXPECT_TRUE(s.m_points.empty());
    EXPECT_EQ(s.m_minValue, 0.0f);
    // The empty maximum lies below the empty minimum of 0, so the first point above -1000 replaces
    // it.
    EXPECT_EQ(s.m_maxValue, -1000.0f);
    EXPECT_FALSE(s.m_firstTime.IsValid());
    EXPECT_FALSE(s.m_lastTime.IsValid());
}
} // namespace

TEST(GraphSeries, setReading_takesTheKindOfAnExactName)
{
    struct Case {
        const char* reading;
        ReadingKind kind;
    };
    // A difference in case or a trailing blank is enough to give no kind, yet the text is kept as
    // it was given.
    const Case cases[] = {
        { "Wind Direction", ReadingWindDirection },
        { "Wind Speed", ReadingWindSpeed },
        { "Temperature", ReadingTemperature },
        { "Wind Gust", ReadingWindGust },
        { "wind speed", ReadingNone },
        { "wind gust", ReadingNone },
        { "Temperature ", ReadingNone },
        { "", ReadingNone },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reading);
        GraphSeries s;
        s.SetReading(QString::fromUtf8(c.reading));
        EXPECT_EQ(s.m_kind, c.kind);
        EXPECT_EQ(s.m_reading, QString::fromUtf8(c.reading));
    }
}

TEST(GraphSeries, setReadingWithAnUnknownName_keepsTheEarlierKind)
{
    GraphSeries s;
    s.SetReading(QStringLiteral("Temperature"));
    // On a new series this name would leave ReadingNone; here the kind from the first call stays
    // while the text changes.
    s.SetReading(QStringLiteral("TEMPERATURE"));
    EXPECT_EQ(s.m_kind, ReadingTemperature);
    EXPECT_EQ(s.m_reading, u"TEMPERATURE");
}

TEST(GraphSeries, copy_carriesTextsAndKindOnly)
{
    GraphSeries s;
    s.SetStation(QStringLiteral("O'Brien's Point"));
    s.SetReading(QStringLiteral("Wind Speed"));
    s.SetStyle(QStringLiteral("Dot"));
    s.SetColour(QStringLiteral("Green"));
    s.AddPoint(DateTime(2026, 12, 22, 10, 0, 0), 12.5f);
    s.AddPoint(DateTime(2026, 12, 22, 9, 0, 0), -3.0f);

    GraphSeries assigned;
    // Assignment must also drop the points the target already had, not just leave out those of the
    // source.
    assigned.AddPoint(DateTime(2026, 1, 1), 7.0f);
    assigned = s;
    for (const GraphSeries& copy : { GraphSeries(s), assigned }) {
        EXPECT_EQ(copy.m_station, s.m_station);
        EXPECT_EQ(copy.m_reading, s.m_reading);
        EXPECT_EQ(copy.m_style, s.m_style);
        EXPECT_EQ(copy.m_colour, s.m_colour);
        EXPECT_EQ(copy.m_kind, ReadingWindSpeed);
        ExpectReset(copy);
    }
    EXPECT_EQ(s.m_points.size(), 2u);
}

TEST(GraphSeries, growingList_keepsEveryPoint)
{
    std::vector<GraphSeries> list;
    for (int i = 0; i < 20; ++i) {
        GraphSeries s;
        s.AddPoint(DateTime(2026, 12, 22), float(i));
        // Growing the vector moves its elements to new storage. A copy would lose the points, so
        // the move must exist and be noexcept, or std::vector would copy instead.
        list.push_back(std::move(s));
    }
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(list[i].m_points.size(), 1u) << i;
}

TEST(GraphSeries, addPoint_tracksBoundsAndKeepsArrivalOrder)
{
    GraphSeries s;
    ExpectReset(s);
    const DateTime late(2026, 12, 22, 18, 0, 0);
    const DateTime early(2026, 12, 22, 6, 0, 0);
    const DateTime middle(2026, 12, 22, 12, 0, 0);
    s.AddPoint(late, 4.0f);
    s.AddPoint(early, 9.5f);
    s.AddPoint(middle, 2.0f);

    ASSERT_EQ(s.m_points.size(), 3u);
    EXPECT_EQ(s.m_points[0].time, late);
    EXPECT_EQ(s.m_points[2].value, 2.0f);
    // The minimum starts at 0, so positive values never raise it.
    EXPECT_EQ(s.m_minValue, 0.0f);
    EXPECT_EQ(s.m_maxValue, 9.5f);
    // The earliest time, not that of the first point added, which was 18:00.
    EXPECT_EQ(s.m_firstTime, early);
    EXPECT_EQ(s.m_lastTime, late);

    s.AddPoint(middle, -1500.0f);
    EXPECT_EQ(s.m_minValue, -1500.0f);
    EXPECT_EQ(s.m_maxValue, 9.5f);

    s.ResetPoints();
    ExpectReset(s);
}
