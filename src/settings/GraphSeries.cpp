/*
 * Keeps one series' settings together with its points, widening the value and time ranges as each
 * point is added. Copying carries over the settings but not the points, so a copy must be filled
 * again.
 */
#include "GraphSeries.h"

GraphSeries::GraphSeries(const GraphSeries& other)
    : m_station(other.m_station)
    , m_reading(other.m_reading)
    , m_style(other.m_style)
    , m_colour(other.m_colour)
    , m_kind(other.m_kind)
{ }

GraphSeries& GraphSeries::operator=(const GraphSeries& other)
{
    // Without this check, assigning a series to itself would clear its own points.
    if (this != &other) {
        m_station = other.m_station;
        m_reading = other.m_reading;
        m_style = other.m_style;
        m_colour = other.m_colour;
        m_kind = other.m_kind;
        ResetPoints();
    }
    return *this;
}

void GraphSeries::SetReading(const QString& reading)
{
    m_reading = reading;
    // A name not in the table leaves the kind as it was.
    for (const ReadingRow& row : ReadingTable) {
        if (reading == QLatin1String(row.name)) {
            m_kind = row.kind;
            return;
        }
    }
}

void GraphSeries::ResetPoints()
{
    m_points.clear();
    m_breakPending = false;
    // Starting from 0, values 5 and 12 give the range 0 to 12.
    m_minValue = 0.0f;
    m_maxValue = -1000.0f;
    m_firstTime = DateTime::Invalid();
    m_lastTime = DateTime::Invalid();
    m_firstAt = 0;
    m_lastAt = 0;
}

void GraphSeries::AddPoint(const DateTime& time, float value)
{
    AddPoint(time, InstantOfLocal(time), value);
}

void GraphSeries::AddPoint(const DateTime& time, Instant at, float value)
{
    // A pending break unjoins this point only.
    m_points.push_back({ .time = time, .value = value, .at = at, .joined = !m_breakPending });
    m_breakPending = false;
    if (value < m_minValue)
        m_minValue = value;
    if (value > m_maxValue)
        m_maxValue = value;
    // Ordered by instant, so points may arrive in any order.
    if (!m_firstTime.IsValid() || at < m_firstAt) {
        m_firstTime = time;
        m_firstAt = at;
    }
    if (!m_lastTime.IsValid() || at > m_lastAt) {
        m_lastTime = time;
        m_lastAt = at;
    }
}
