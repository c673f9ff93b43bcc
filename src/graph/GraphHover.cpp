/*
 * Turns a pixel column of the graph into hover text: the time of the nearest reading, then a line
 * per series with something to say at that time. HoverAt first picks the point closest to the
 * column across the whole list, then looks up each series' own point closest to that one. A series
 * is left out when its point is too far off, its line is broken there, or its value gives no text.
 */
#include "GraphHover.h"

#include <algorithm>
#include <cmath>

#include <QStringList>

namespace {
constexpr double MinutesPerDay = 1440.0;
constexpr double ShortestGap = 15.0 / MinutesPerDay;

constexpr double SecondsPerDay = 86400.0;

// Days between two instants.
double DaysApart(Instant a, Instant b)
{
    return std::abs(double(a - b)) / SecondsPerDay;
}

// The series' point nearest to the instant; points are newest first.
const GraphPoint* NearestPoint(const GraphSeries& series, Instant at)
{
    const GraphPoint* nearest = nullptr;
    double best = 0;
    for (const GraphPoint& point : series.m_points) {
        const double distance = DaysApart(point.at, at);
        // Strict comparison: on a tie the point stored first, the newer one, stays. An empty
        // series leaves null.
        if (!nearest || distance < best) {
            nearest = &point;
            best = distance;
        }
    }
    return nearest;
}

// Whether the instant lies between two points that the series' line does not join.
bool AcrossBreak(const GraphSeries& series, Instant at)
{
    const std::vector<GraphPoint>& points = series.m_points;
    for (std::size_t i = 1; i < points.size(); ++i) {
        // Newest first, so points[i] is the older end of the pair and its flag decides. An instant
        // exactly on a reading is not across a break.
        if (!points[i].joined && points[i].at < at && at < points[i - 1].at)
            return true;
    }
    return false;
}

// An empty result makes HoverAt drop the series' line.
QString ValueText(
    const GraphSeries& series, const GraphPoint& point, const GraphUnits& units, const DirectionNamer& name)
{
    switch (series.m_kind) {
    case ReadingWindSpeed:
    case ReadingWindGust:
        return SpeedText(point.value, units.speed) + SpeedSuffix(units.speed);
    case ReadingTemperature:
        return TemperatureText(point.value, units.temperature) + TemperatureSuffix(units.temperature);
    case ReadingWindDirection: {
        const QString named = name(static_cast<int>(point.value));
        if (!point.degreesRecorded || named.isEmpty())
            return named;
        return named + u' ' + QString::number(std::lround(point.degrees)) + u'\u00b0';
    }
    case ReadingNone:
        break;
    }
    return {};
}
} // namespace

std::optional<GraphHover> HoverAt(const GraphLayout& layout, const std::vector<GraphSeries>& series, int x,
    const DirectionNamer& directionName)
{
    // The width may be zero or negative, and it divides below.
    if (!layout.drawn || layout.width <= 0)
        return std::nullopt;
    // The inverse of TimeColumn: 150 pixels into a width of 600 is start plus a quarter of span.
    const double pointed = layout.hours.start + double(x - layout.left) / layout.width * layout.hours.span;
    const GraphPoint* nearest = nullptr;
    double best = 0;
    for (const GraphSeries& s : series) {
        for (const GraphPoint& point : s.m_points) {
            const double distance = std::abs(AxisTime(layout.hours, point.at) - pointed);
            if (!nearest || distance < best) {
                nearest = &point;
                best = distance;
            }
        }
    }
    if (!nearest)
        return std::nullopt;

    GraphHover hover;
    hover.time = nearest->time;
    // The column of the reading found, not the x passed in.
    hover.x = TimeColumn(layout, nearest->at);
    QStringList lines { hover.time.FormatC(QStringLiteral("%a %d %b %Y %H:%M")) };
    for (const GraphSeries& s : series) {
        const GraphPoint* point = NearestPoint(s, nearest->at);
        if (!point)
            continue;
        // A series silent at that time says nothing rather than a value from the far side of a gap.
        const double reach = std::max(2.5 * MedianInterval(s), ShortestGap);
        // A median of 10 minutes reaches 25; a median of 1 minute, or 0 for a lone point, reaches
        // 15.
        if (DaysApart(point->at, nearest->at) > reach || AcrossBreak(s, nearest->at))
            continue;
        const QString value = ValueText(s, *point, layout.units, directionName);
        if (!value.isEmpty())
            lines << s.m_station + u' ' + s.m_reading + u' ' + value;
    }
    hover.text = lines.join(u'\n');
    return hover;
}
