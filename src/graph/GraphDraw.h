#pragma once

#include <vector>

#include <QFontMetrics>
#include <QPolygon>
#include <QRect>
#include <QSize>
#include <QString>

#include "analysis/Units.h"
#include "core/DateTime.h"
#include "core/Instant.h"
#include "settings/GraphSeries.h"

class QPainter;

// Width and height of a text as the graph is drawn with it.
class TextMeasure {
public:
    virtual ~TextMeasure() = default;
    virtual QSize Size(const QString& text) const = 0;
};

// Measures with a font on a device: the advance of the text and the font's line height.
class FontTextMeasure : public TextMeasure {
public:
    explicit FontTextMeasure(const QFontMetrics& metrics)
        : m_metrics(metrics)
    { }
    QSize Size(const QString& text) const override;

private:
    QFontMetrics m_metrics;
};

// The units the graph shows its values in; the series hold knots and degrees C.
struct GraphUnits {
    SpeedUnit speed = SpeedUnit::Knots;
    TemperatureUnit temperature = TemperatureUnit::Celsius;
};

struct HourTick {
    int x = 0;
    QString label; // " 6:00", "10:00", "Tue 22"; empty for a tick without one
    int labelLeft = 0; // where the label's cell begins
};

struct ValueTick {
    int y = 0;
    int value = 0;
};

// The time axis: hours startHour to endHour of the local day in steps of step hours, one tick every
// pixelStep pixels, placed by instant from origin, the local midnight that begins the (first) day.
// Over several days the hours count from that midnight and end at the one after the period's last day,
// and a tick at a midnight is labelled with the day ("Tue 22"). Wherever the clocks change within the
// axis, its hours are as long as they are (a day of 23 or 25), the ticks lie where their times do
// (pixelStep is then their nearest whole spacing) and are labelled with their local hours: a repeated
// hour twice, a skipped one not at all.
struct HourAxisLayout {
    bool overDays = false; // start is then a date-time in days (DateTime::Days), not a time of day
    int step = 0; // hours from one tick to the next
    int startHour = 0; // the first tick's hour
    int endHour = 0; // the last tick's hour
    int steps = 0; // whole steps between startHour and endHour
    int pixelStep = 0; // pixels from one tick to the next; 0 when there are no ticks
    std::vector<HourTick> ticks; // left to right
    double start = 0.0; // startHour as a fraction of a day, or over days as a date-time
    float span = 0.0f; // from start to one second before endHour, in days
    Instant origin = 0;
};

// A value axis over the whole numbers low to high in steps of step, one tick every pixelStep pixels
// upward from the bottom of the plot, in the unit that title names.
struct ValueAxisLayout {
    bool shown = false; // some series has this axis' kind: its line and unit label are drawn
    QString title; // "kts", "km/h", "Bft", "C", "F"
    int step = 0; // the value from one tick to the next
    int low = 0; // the value at the bottom of the plot
    int high = 0; // the value at the top of the plot
    int pixelStep = 0; // pixels from one tick to the next; 0 when there are no ticks
    std::vector<ValueTick> ticks; // bottom to top
};

// The compass axis of the direction series, right of the plot (and of the speed axis' labels where that is
// shown): north at the bottom, then east, south, west and north again at the top of the plot, from 0 to
// 360 degrees.
struct DirectionTick {
    int y = 0;
    QString label; // "N", "E", "S", "W"
};
struct DirectionAxisLayout {
    bool shown = false; // some series is a direction's: its line is drawn
    int x = 0; // the axis' line
    std::vector<DirectionTick> ticks; // bottom to top; none where the plot is too short for their labels
};

// Where everything of the graph goes in a plot rectangle, in whole pixels.
struct GraphLayout {
    bool drawn = false; // false: the plot is the bare background
    int margin = 0; // left and right of the axes
    int rightMargin = 0; // margin too, unless the direction axis needs room of its own
    int band = 0; // the height of the band above the axes
    int width = 0; // from the left axis to the right one; may be negative
    int height = 0; // from the top of the axes to the bottom axis; may be negative
    int left = 0; // the left axis' column
    int right = 0; // the right axis' column
    int top = 0; // the axes' top row
    int bottom = 0; // the bottom axis' row
    GraphUnits units;
    HourAxisLayout hours;
    ValueAxisLayout speed; // right axis
    ValueAxisLayout temperature; // left axis
    DirectionAxisLayout direction;
};

// The days the series were loaded for: days of them, the last being lastDay's date.
struct GraphPeriod {
    int days = 1;
    DateTime lastDay;
};

// The layout of the graph of series in plot, with texts measured by measure and values shown in units.
// Every axis whose steps do not fit (no whole steps, a pixel step below one) has no ticks. In Beaufort
// the speed axis runs from force 0 to 12 whatever the speeds.
// Over one day the time axis runs over the points' hours. Over more than one day it spans the period's
// days exactly, takes its step among 1, 2, 3, 4, 6 and 12 hours and 1, 2 and 7 days, and its labels lie
// inside plot and never overlap: where even a week's step is too dense, labels that would touch the one
// before are left out.
GraphLayout LayoutGraph(const std::vector<GraphSeries>& series, const QRect& plot, const TextMeasure& measure,
    const GraphUnits& units = {}, const GraphPeriod& period = {});

// Where an instant lies on the axis (in the axis' start and span terms), and its pixel column; a local
// time stands for its instant on this computer (the first where it names two).
double AxisTime(const HourAxisLayout& axis, Instant at);
double AxisTime(const HourAxisLayout& axis, const DateTime& time);
int TimeColumn(const GraphLayout& layout, Instant at);
int TimeColumn(const GraphLayout& layout, const DateTime& time);

// The pixels of the series' points in stored order, at their values in the layout's units (a gust on the
// speed axis); none for a series that draws nothing. A direction's are its dots on the direction axis, of
// the points whose degrees are known.
QPolygon SeriesPixels(const GraphLayout& layout, const GraphSeries& series);
// Each series' pixels, in list order: worked out once for the lines and the legend, since a long record has
// millions of points.
std::vector<QPolygon> SeriesPixels(const GraphLayout& layout, const std::vector<GraphSeries>& series);

// The median of the intervals between the series' consecutive points, in days; 0 with fewer than two.
double MedianInterval(const GraphSeries& series);
// Whether two consecutive points this far apart (in days) lie on either side of a gap in the record: more
// than 2.5 times the median interval and at least 15 minutes.
bool IsGap(double interval, double median);

// The polylines that draw the series, from its pixels (SeriesPixels). Over one day, its pixels as one line,
// broken where the series marks a reading missing (GraphPoint::joined). Over several days the line
// also breaks at each gap, and a series with more points than the plot has columns
// keeps, of each column's run of points, only the lowest and the highest, in their order: every extreme stays
// drawn.
std::vector<QPolygon> SeriesLines(
    const GraphLayout& layout, const GraphSeries& series, const QPolygon& pixels);

// The legend of the lines: one row per series that draws points, in list order, each a sample of its line
// and "station reading" in its colour. Its box lies inside the axes, at the corner where it covers the
// fewest points (top right, top left, bottom left, bottom right on a tie); there is none when no series
// draws points or the box does not fit.
struct LegendLayout {
    QRect box; // empty: no legend
    std::vector<std::size_t> rows; // indexes into the series, top to bottom
    int rowHeight = 0;
};
// pixels: each series' SeriesPixels, in list order.
LegendLayout LayoutLegend(const GraphLayout& layout, const std::vector<GraphSeries>& series,
    const std::vector<QPolygon>& pixels, const TextMeasure& measure);

// Fills plot with the background, then draws the axes, their ticks and labels, one line per series and,
// unless snapshot, the legend, in units, measuring and drawing texts in the painter's font. With snapshot
// nothing is antialiased, so that every pixel is one of the painted colours. The painter is left as it
// was given.
// period is the one the series were loaded for, as for LayoutGraph.
void DrawGraph(QPainter& painter, const QRect& plot, const std::vector<GraphSeries>& series, bool snapshot,
    const GraphUnits& units = {}, const GraphPeriod& period = {});
// The same, with texts measured by measure.
void DrawGraph(QPainter& painter, const QRect& plot, const std::vector<GraphSeries>& series, bool snapshot,
    const TextMeasure& measure, const GraphUnits& units = {}, const GraphPeriod& period = {});

// What an empty graph tells a person: in the axis colour, centred in plot and wrapped to its width, on
// whatever plot already holds.
void DrawNoSeriesNote(QPainter& painter, const QRect& plot);
