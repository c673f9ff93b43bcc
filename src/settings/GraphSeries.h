#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include <QString>

#include "core/DateTime.h"
#include "core/Instant.h"

enum ReadingKind {
    ReadingNone = -1,
    ReadingWindDirection = 0,
    ReadingWindSpeed = 1,
    ReadingTemperature = 2,
    ReadingWindGust = 3,
};

enum class PenStyle { Solid = 0, Dash = 1, Dot = 2, DashDot = 3, DashDotDot = 4 };

struct Rgb {
    std::uint8_t red, green, blue;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct ReadingRow {
    const char* name;
    ReadingKind kind;
};
struct ColourRow {
    const char* name;
    Rgb colour;
};
struct PenStyleRow {
    const char* name;
    PenStyle style;
};

// The fixed tables, in the order in which the series dialog lists them. Names match exactly.
inline constexpr std::array<ReadingRow, 4> ReadingTable { {
    { "Wind Direction", ReadingWindDirection },
    { "Wind Speed", ReadingWindSpeed },
    { "Temperature", ReadingTemperature },
    { "Wind Gust", ReadingWindGust },
} };
inline constexpr std::array<ColourRow, 5> ColourTable { {
    { "Black", { 0, 0, 0 } },
    { "White", { 255, 255, 255 } },
    { "Red", { 255, 0, 0 } },
    { "Green", { 0, 255, 0 } },
    { "Blue", { 0, 0, 255 } },
} };
inline constexpr std::array<PenStyleRow, 5> PenStyleTable { {
    { "Solid", PenStyle::Solid },
    { "Dash", PenStyle::Dash },
    { "Dot", PenStyle::Dot },
    { "DashDot", PenStyle::DashDot },
    { "DashDotDot", PenStyle::DashDotDot },
} };

struct GraphPoint {
    DateTime time; // as shown: the local time of at on this computer
    float value = 0.0f;
    // A direction's compass degrees (0 north, clockwise): the record's own, else those of the direction it
    // names; not a number when neither is known.
    float degrees = std::numeric_limits<float>::quiet_NaN();
    Instant at = 0; // where the point lies on the time axis
    bool degreesRecorded = false; // degrees are the record's own
    // The line joins the point to the one before it in the list: not across an observation without the
    // reading.
    bool joined = true;
};

// One line of the graph: a station, one of its readings and the line's look, with the points loaded
// for the graph day. A copy carries only the four texts and the kind: no points, reset bounds.
class GraphSeries {
public:
    GraphSeries() = default;
    GraphSeries(const GraphSeries& other);
    GraphSeries& operator=(const GraphSeries& other);
    // Moving keeps the points, so that a list that grows does not lose them.
    GraphSeries(GraphSeries&&) noexcept = default;
    GraphSeries& operator=(GraphSeries&&) noexcept = default;

    void SetStation(const QString& station) { m_station = station; }
    // Also takes the kind from the reading table; a text that names no row keeps the kind.
    void SetReading(const QString& reading);
    void SetStyle(const QString& style) { m_style = style; }
    void SetColour(const QString& colour) { m_colour = colour; }

    void ResetPoints();
    // A point at the instant of the local time, its first where it names two.
    void AddPoint(const DateTime& time, float value);
    void AddPoint(const DateTime& time, Instant at, float value);
    // The line breaks between the last point added and the next one: the record has an observation
    // between them without the reading. Nothing before the first point.
    void BreakLine() { m_breakPending = !m_points.empty(); }

    QString m_station;
    QString m_reading;
    QString m_style;
    QString m_colour;
    ReadingKind m_kind = ReadingNone;
    std::vector<GraphPoint> m_points; // newest first
    DateTime m_firstTime = DateTime::Invalid();
    DateTime m_lastTime = DateTime::Invalid();
    // The instants of the earliest and latest points; valid with m_firstTime and m_lastTime.
    Instant m_firstAt = 0;
    Instant m_lastAt = 0;
    float m_minValue = 0.0f;
    float m_maxValue = -1000.0f;

private:
    bool m_breakPending = false;
};
