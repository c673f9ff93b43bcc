/*
 * Checks the graph's layout, painting, legend and hover text. Small builders make series whose
 * points run newest first, and these go to LayoutGraph, whose axes, ticks and margins are compared
 * with numbers worked out by hand from a text measure with fixed sizes. Drawing tests instead
 * paint into an image with a real font and look up pixels at the coordinates a matching layout
 * gives, so measure, units and period must be the same for both. A copied series loses its points,
 * so series are moved into lists and test cases are read by reference. Tests that paint create a
 * GuiApp first, and those about clock changes set a time zone first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QCryptographicHash>
#include <QDate>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QSet>

#include "ComputerZone.h"
#include "GuiApp.h"
#include "graph/GraphDraw.h"
#include "graph/GraphHover.h"

// Found by googletest through the namespace of QColor, which is the global one, so it must stay
// outside the unnamed namespace below. It prints #rrggbb without alpha, so two colours that differ
// only in alpha print alike in a failure.
inline void PrintTo(const QColor& color, std::ostream* os)
{
    *os << color.name().toStdString();
}

// Global for the same reason as the colour printer. Points are written one after another, as (579,
// 20)(300, 120), and an empty polygon prints nothing.
inline void PrintTo(const QPolygon& polygon, std::ostream* os)
{
    for (const QPoint& point : polygon)
        *os << '(' << point.x() << ", " << point.y() << ')';
}

namespace {
// Pixels are compared with these constants for exact equality. That works because the images are
// RGB32, whose pixels read back fully opaque, as these colours are. Magenta is left out, since the
// tests fill images with it to recognise pixels that were not painted.
const QColor Background(0, 128, 128);
const QColor Black(0, 0, 0);
const QColor White(255, 255, 255);
const QColor Red(255, 0, 0);
const QColor Green(0, 255, 0);
const QColor Blue(0, 0, 255);

// Sizes that do not depend on fonts: "30" and "24:00" as a case needs, any other text 7 pixels a
// character, all texts equally high.
class FixedMeasure : public TextMeasure {
public:
    // With the defaults a plot loses 21 pixels on each side, 20 at the top and 18 at the bottom,
    // so its axes are 42 narrower and 38 lower than the plot. Many expected numbers below rest on
    // these, so a changed default changes them all.
    FixedMeasure(int width30 = 14, int width24 = 30, int height = 13)
        : m_width30(width30)
        , m_width24(width24)
        , m_height(height)
    { }

    QSize Size(const QString& text) const override
    {
        // Only the exact texts "30" and "24:00" get the given widths. Other labels go by length,
        // so "12:00" is 35 pixels wide although "24:00" is 30, and "Sun 20" is 42.
        const int width = text == u"30" ? m_width30 : text == u"24:00" ? m_width24 : 7 * int(text.size());
        return { width, m_height };
    }

private:
    int m_width30;
    int m_width24;
    int m_height;
};

// The date matters where texts are compared: 22 December 2026 is a Tuesday, which the hover tests
// expect to read.
DateTime At(int hour, int minute, int second = 0)
{
    return DateTime(2026, 12, 22, hour, minute, second);
}

struct Reading {
    DateTime time;
    float value;
};

// Readings are given newest first, as the loader stores them.
GraphSeries Series(const char* reading, const std::vector<Reading>& readings, const char* colour = "Blue",
    const char* style = "Solid")
{
    GraphSeries series;
    // A station that stands in where the name does not matter. Tests that compare hover texts or
    // the legend's width set their own, since the name is part of both.
    series.SetStation(QStringLiteral("Sandy Point"));
    series.SetReading(QString::fromUtf8(reading));
    series.SetStyle(QString::fromUtf8(style));
    series.SetColour(QString::fromUtf8(colour));
    // The order given is the order stored, nothing is sorted here. An empty list makes a series
    // without points, which the other builders then fill themselves.
    for (const Reading& r : readings)
        series.AddPoint(r.time, r.value);
    // Returning the local moves it or builds it in place, so the points survive; returning a copy
    // would lose them.
    return series;
}

// A list from series that keep their points (a copy of a series would drop them).
template <typename... Series> std::vector<GraphSeries> List(Series&&... series)
{
    // Elements are pushed one by one because a braced vector would copy them out of its
    // initializer list. Temporaries are moved in, while a named series must be passed with
    // std::move or it arrives without points. The vector also moves its elements when it grows,
    // which for a copyable type needs a move constructor declared noexcept.
    std::vector<GraphSeries> list;
    (list.push_back(std::forward<Series>(series)), ...);
    return list;
}

// A day of readings every five minutes, newest first, swinging between low and high.
GraphSeries Day(
    const char* reading, const char* colour, const char* style, float low, float high, double phase)
{
    GraphSeries series = Series(reading, {}, colour, style);
    // Index i counts five-minute steps from midnight: 287 is hour 23 and minute 11 * 5, so 23:55,
    // and 0 is 0:00. The sine is scaled to 0 to 1, which keeps values between low and high. A full
    // wave takes about 126 readings, some ten and a half hours, and phase shifts it so that
    // several series do not coincide.
    for (int i = 287; i >= 0; --i)
        series.AddPoint(
            At(i / 12, i % 12 * 5), low + (high - low) * float(0.5 + 0.5 * std::sin(i / 20.0 + phase)));
    return series;
}

// One font for painting and for measuring. If the two differed, the text cells that the tests
// compute would miss the drawn labels. Qt substitutes another family where this one is not
// installed, which changes the pixels and so the digests compared further down.
QFont TestFont()
{
    return QFont(QStringLiteral("DejaVu Sans"), 8);
}

std::vector<int> TickValues(const ValueAxisLayout& axis)
{
    std::vector<int> values;
    for (const ValueTick& tick : axis.ticks)
        values.push_back(tick.value);
    return values;
}

// Ticks without a label are kept as empty strings, so the result has one entry per tick and also
// shows where a label was left out.
QStringList TickLabels(const HourAxisLayout& axis)
{
    QStringList labels;
    for (const HourTick& tick : axis.ticks)
        labels << tick.label;
    return labels;
}

struct Drawn {
    QImage image;
    GraphLayout layout;
};

// The graph drawn in snapshot mode with the test font, and its layout measured with that font.
Drawn DrawSnapshot(const std::vector<GraphSeries>& series, const QSize& size, const QRect& plot,
    const GraphUnits& units = {})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    // The font is set before anything is measured, because painter.fontMetrics() describes the
    // font that is current at the call.
    QPainter painter(&image);
    painter.setFont(TestFont());
    // DrawGraph does not hand out its layout, so it is computed here once more from the same
    // series, plot, font and units. Passing different arguments to the two calls would make the
    // returned coordinates wrong for the image.
    const GraphLayout layout = LayoutGraph(series, plot, FontTextMeasure(painter.fontMetrics()), units);
    DrawGraph(painter, plot, series, true, units);
    // Painting must have ended before the image is copied into the result.
    painter.end();
    return { image, layout };
}

// Each comparison adds 0 or 1. Only exact matches count, so a blended edge pixel would belong to
// no colour.
int CountOf(const QImage& image, const QColor& colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixelColor(x, y) == colour;
    return count;
}

// A text's cell holds black glyphs on white and nothing else.
void ExpectTextCell(const QImage& image, const QRect& cell)
{
    int black = 0;
    int white = 0;
    int other = 0;
    // The edges are inclusive, as QRect::bottom() and right() name the last row and column inside
    // the cell. A cell that reached outside the image would read invalid colours there, which
    // count as other and fail the check.
    for (int y = cell.top(); y <= cell.bottom(); ++y) {
        for (int x = cell.left(); x <= cell.right(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            black += colour == Black;
            white += colour == White;
            other += colour != Black && colour != White;
        }
    }
    // Both colours must occur: a cell without text would be all white, and one painted over would
    // have no white left. Any third colour means grey antialiased edges, or a cell that is not
    // where the text was drawn.
    EXPECT_GT(black, 0);
    EXPECT_GT(white, 0);
    EXPECT_EQ(other, 0);
}

} // namespace

// Traces the margins from the text sizes. With "30" 14 wide the margin is 21, so the left axis is
// at 10 + 21 = 31, the width is 600 - 2 * 21 = 558 and the right axis is at 589. The top is at 20
// + 20 = 40, and 262 pixels of height lead to the bottom at 302.
TEST(GraphLayout, geometryFollowsTheTextSizesAndThePlotCorner)
{
    struct Case {
        FixedMeasure measure;
        int margin, band, width, height, left, right, top, bottom;
    };
    // In both cases the margin is the width of "30" plus 7, and the space under the bottom axis is
    // the text height plus 5: 18 pixels for a height of 13, 21 for 16.
    const Case cases[] = {
        { { 14, 30, 13 }, 21, 20, 558, 262, 31, 589, 40, 302 },
        { { 20, 30, 16 }, 27, 25, 546, 254, 37, 583, 45, 299 },
    };
    const auto series = List(Series("Wind Speed", { { At(17, 45), 10 }, { At(6, 10), 4 } }));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.margin);
        const GraphLayout layout = LayoutGraph(series, QRect(10, 20, 600, 300), c.measure);
        ASSERT_TRUE(layout.drawn);
        EXPECT_EQ(layout.margin, c.margin);
        EXPECT_EQ(layout.band, c.band);
        EXPECT_EQ(layout.width, c.width);
        EXPECT_EQ(layout.height, c.height);
        EXPECT_EQ(layout.left, c.left);
        EXPECT_EQ(layout.right, c.right);
        EXPECT_EQ(layout.top, c.top);
        EXPECT_EQ(layout.bottom, c.bottom);
    }
}

// Readings from 6:10 to 17:45 need an axis from 6 to 18 at least. Both ends move outwards to
// multiples of the step, which is why the step of 12 runs from 0 to 24.
TEST(GraphLayout, hourAxisTakesTheFirstStepWhoseLabelsFitStrictly)
{
    struct Case {
        int plotWidth;
        int step, startHour, endHour, steps, pixelStep;
        QStringList labels;
    };
    // The pixel step is the axis width over the number of steps, cut to a whole number. A plot 600
    // wide leaves 558, over 6 steps 93. One of 822 leaves exactly 780, not enough for hourly
    // labels, and one of 823 leaves 781, which is enough and gives 781 / 12 = 65.
    const Case cases[] = {
        { 600, 2, 6, 18, 6, 93, { " 6:00", " 8:00", "10:00", "12:00", "14:00", "16:00", "18:00" } },
        // 13 labels of 30 pixels need 780 pixels and more.
        { 822, 2, 6, 18, 6, 130, { " 6:00", " 8:00", "10:00", "12:00", "14:00", "16:00", "18:00" } },
        { 823, 1, 6, 18, 12, 65,
            { " 6:00", " 7:00", " 8:00", " 9:00", "10:00", "11:00", "12:00", "13:00", "14:00", "15:00",
                "16:00", "17:00", "18:00" } },
        // No step fits: the largest one.
        { 100, 12, 0, 24, 2, 29, { " 0:00", "12:00", "24:00" } },
    };
    const auto series = List(Series("Wind Speed", { { At(17, 45), 10 }, { At(6, 10), 4 } }));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plotWidth);
        const GraphLayout layout = LayoutGraph(series, QRect(0, 0, c.plotWidth, 300), FixedMeasure());
        ASSERT_TRUE(layout.drawn);
        EXPECT_EQ(layout.margin, 21);
        EXPECT_EQ(layout.hours.step, c.step);
        EXPECT_EQ(layout.hours.startHour, c.startHour);
        EXPECT_EQ(layout.hours.endHour, c.endHour);
        EXPECT_EQ(layout.hours.steps, c.steps);
        EXPECT_EQ(layout.hours.pixelStep, c.pixelStep);
        EXPECT_EQ(TickLabels(layout.hours), c.labels);
        // Ticks are whole multiples of the truncated pixel step, so the last may stop short of the
        // right axis: at 823 wide, 21 + 12 * 65 = 801, while the axis ends at 802.
        for (std::size_t i = 0; i < layout.hours.ticks.size(); ++i)
            EXPECT_EQ(layout.hours.ticks[i].x, 21 + int(i) * c.pixelStep);
    }
}

TEST(GraphLayout, hourAxisEndsAtTheLatestWholeHourAndOneSecondBefore)
{
    struct Case {
        DateTime latest;
        int endHour;
    };
    // A last reading on the hour does not open another hour, one minute past does. The plot is 900
    // wide so that the step stays 1 with 13 labels as well as with 14.
    const Case cases[] = {
        { At(18, 0, 0), 18 },
        { At(18, 0, 59), 18 }, // seconds are not looked at
        { At(18, 1, 0), 19 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.latest.FormatC(QStringLiteral("%H:%M:%S")).toStdString());
        const auto series = List(Series("Wind Speed", { { c.latest, 10 }, { At(6, 10), 4 } }));
        const GraphLayout layout = LayoutGraph(series, QRect(0, 0, 900, 300), FixedMeasure());
        EXPECT_EQ(layout.hours.step, 1);
        EXPECT_EQ(layout.hours.startHour, 6);
        EXPECT_EQ(layout.hours.endHour, c.endHour);
        EXPECT_EQ(layout.hours.start, 0.25);
        // The start is a fraction of a day, 6 / 24 = 0.25. The span is a second less than the
        // hours shown: for 6 to 18 it is 12 * 3600 - 1 = 43199 seconds over 86400. The comparison
        // is in float, the precision in which the span is kept.
        EXPECT_EQ(layout.hours.span, float(((c.endHour - 6) * 3600 - 1) / 86400.0));
    }
}

// With 200 pixels of axis, 0 to 25 in steps of 5 makes five steps of 40 pixels, and so does -4 to
// 6 in steps of 2. With 50 pixels the step of 20 takes 30 knots up to 40, in two steps of 25.
TEST(GraphLayout, valueAxisTakesTheFirstStepWhoseLabelsFit)
{
    struct Case {
        const char* name;
        const char* reading;
        std::vector<float> values;
        int plotHeight;
        int step, low, high, pixelStep;
        std::vector<int> labels;
        // Only the last case overrides this. Its tiny text lets a step of 1 fit on an axis 11
        // pixels high.
        int textHeight = 13;
    };
    // With "24:00" 13 pixels high, a plot 238 high leaves 200 for the axes and one 88 high 50; with "24:00"
    // 1 pixel high, one 19 high leaves 11.
    const Case cases[] = {
        { "all speeds 0", "Wind Speed", { 0, 0 }, 238, 1, 0, 1, 200, { 0, 1 } },
        { "all temperatures 0", "Temperature", { 0, 0 }, 238, 1, 0, 1, 200, { 0, 1 } },
        { "temperatures 12.5 to 23.1", "Temperature", { 23.1f, 12.5f }, 238, 5, 0, 25, 40,
            { 0, 5, 10, 15, 20, 25 } },
        { "temperatures -3.5 to 4.2", "Temperature", { 4.2f, -3.5f }, 238, 2, -4, 6, 40,
            { -4, -2, 0, 2, 4, 6 } },
        { "no step fits: the largest", "Wind Speed", { 30, 0 }, 88, 20, 0, 40, 25, { 0, 20, 40 } },
        // 11 pixels for three steps: ticks every 3 pixels, the last one a pixel above the axis.
        { "ticks up to a pixel above the axis", "Wind Speed", { 3, 0 }, 19, 1, 0, 3, 3, { 0, 1, 2, 3, 4 },
            1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first value belongs to the later reading, so each case must list exactly two values,
        // newest first.
        const auto series
            = List(Series(c.reading, { { At(17, 45), c.values[0] }, { At(6, 10), c.values[1] } }));
        const GraphLayout layout
            = LayoutGraph(series, QRect(0, 0, 600, c.plotHeight), FixedMeasure(14, 30, c.textHeight));
        // Compared as text: a plain == between two const char pointers would compare addresses.
        const bool speed = c.reading == std::string_view("Wind Speed");
        const ValueAxisLayout& axis = speed ? layout.speed : layout.temperature;
        // The kind that has no series must be hidden and carry no ticks, or its labels would be
        // drawn for nothing.
        const ValueAxisLayout& other = speed ? layout.temperature : layout.speed;
        EXPECT_TRUE(axis.shown);
        EXPECT_FALSE(other.shown);
        EXPECT_TRUE(other.ticks.empty());
        EXPECT_EQ(axis.step, c.step);
        EXPECT_EQ(axis.low, c.low);
        EXPECT_EQ(axis.high, c.high);
        EXPECT_EQ(axis.pixelStep, c.pixelStep);
        EXPECT_EQ(TickValues(axis), c.labels);
        // Rows grow downwards, so higher values subtract from the bottom. In the last case the
        // fifth tick lies 4 * 3 = 12 pixels up, on an axis of 11.
        for (std::size_t i = 0; i < axis.ticks.size(); ++i)
            EXPECT_EQ(axis.ticks[i].y, layout.bottom - int(i) * c.pixelStep);
    }
}

// A point's offset from the axis corner is its share of the axis, truncated. 9:00:30 is 10830 of
// 43199 seconds, 139.9 of 558 pixels, so column 21 + 139 = 160. Speed 7.25 of 20 is 72.5 of 200
// pixels, so row 220 - 72 = 148.
TEST(GraphLayout, pointsMapFromTheAxisCornerOnTheirKindsAxisTruncated)
{
    const auto series
        = List(Series("Wind Speed",
                   { { At(18, 0), 20 }, { At(12, 0), 10 }, { At(9, 0, 30), 7.25f }, { At(6, 0), 0 } }),
            Series("Temperature", { { At(12, 0), -2.5f }, { At(6, 0), 7.5f } }),
            Series("wind speed", { { At(12, 0), 4 }, { At(6, 0), 8 } }));
    // Hours 6 to 18 over 558 pixels, speeds 0 to 20 and temperatures -4 to 8 over 200 pixels.
    const GraphLayout layout = LayoutGraph(series, QRect(0, 0, 600, 238), FixedMeasure());
    // The pixel values below were worked out from these bounds, so the test stops here if they
    // differ instead of reporting every point.
    ASSERT_EQ(layout.left, 21);
    ASSERT_EQ(layout.bottom, 220);
    ASSERT_EQ(layout.speed.low, 0);
    ASSERT_EQ(layout.speed.high, 20);
    ASSERT_EQ(layout.temperature.low, -4);
    ASSERT_EQ(layout.temperature.high, 8);

    EXPECT_EQ(SeriesPixels(layout, series[0]),
        QPolygon({ QPoint(579, 20), QPoint(300, 120), QPoint(160, 148), QPoint(21, 220) }));
    // Temperatures are placed on their own axis, which runs from -4 to 8: -2.5 is 1.5 of 12
    // degrees up, 25 of 200 pixels, so row 195.
    EXPECT_EQ(SeriesPixels(layout, series[1]), QPolygon({ QPoint(300, 195), QPoint(21, 29) }));
    // Kinds are recognised by the exact spelling, including case. The lower-case name belongs to
    // no kind, so its points have no axis and yield no pixels.
    EXPECT_TRUE(SeriesPixels(layout, series[2]).isEmpty());
}

TEST(GraphLayout, drawsOnlyWhenThePointsSpanTime)
{
    // Qt needs an application object before text can be painted, so this is created before the
    // first painter and lives to the end of the test.
    GuiApp gui;
    struct Case {
        const char* name;
        std::vector<GraphSeries> series;
        QStringList hourLabels; // empty: the bare background
    };
    // What counts is the time between the earliest and the latest point of all series together.
    // Two series with one reading each at 10:15 span nothing and leave the background bare, while
    // 10:05 to 10:20 within one series is enough for an axis from 10 to 11.
    const Case cases[] = {
        { "no series", {}, {} },
        { "series without points", List(Series("Wind Speed", {}), Series("Temperature", {})), {} },
        { "points at one instant",
            List(Series("Wind Speed", { { At(10, 15), 4 } }), Series("Temperature", { { At(10, 15), 12 } })),
            {} },
        { "two minutes of one hour", List(Series("Wind Speed", { { At(10, 20), 5 }, { At(10, 5), 3 } })),
            { "10:00", "11:00" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage image(200, 120, QImage::Format_RGB32);
        image.fill(Qt::magenta);
        QPainter painter(&image);
        // This form takes the measure itself, so the painting rests on the same fixed sizes as the
        // layout computed after it.
        DrawGraph(painter, image.rect(), c.series, true, FixedMeasure());
        painter.end();

        const GraphLayout layout = LayoutGraph(c.series, image.rect(), FixedMeasure());
        EXPECT_EQ(layout.drawn, !c.hourLabels.isEmpty());
        EXPECT_EQ(TickLabels(layout.hours), c.hourLabels);
        // A graph that is not drawn still paints its background over each of the 24000 pixels,
        // leaving no magenta. Once axes are drawn, some pixels must have another colour.
        EXPECT_EQ(CountOf(image, Background) == 200 * 120, !layout.drawn);
    }
}

// Covers plots and values that leave an axis no room or no range. The layout must then drop the
// ticks of that axis alone, still place the points, and let the drawing finish.
TEST(GraphLayout, degenerateAxesGetNoTicksAndDrawingEnds)
{
    GuiApp gui;
    const float infinity = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<GraphSeries> series;
        QRect plot;
        // Whether each axis is expected to have at least one tick. The three are independent: a
        // plot too narrow for hours can still label its speeds.
        bool hourTicks, speedTicks, temperatureTicks;
        bool onLeftAxis = false; // every pixel at the left axis
        bool onBottomAxis = false; // every pixel at the bottom axis
    };
    // Sizes are chosen just at the limit. A plot 43 wide leaves 43 - 42 = 1 pixel for all hour
    // steps, and one 39 high leaves 39 - 38 = 1 for the speeds, so a step would be 0 pixels. One
    // 58 high leaves 20, less than two labels of 13. Readings at 12:00:00 and 12:00:40 share their
    // minute, so the axis begins and ends at 12.
    const Case cases[] = {
        { "one minute at a whole hour",
            List(Series("Wind Speed", { { At(12, 0, 40), 5 }, { At(12, 0, 0), 3 } })), QRect(0, 0, 600, 300),
            false, true, false, true },
        { "plot narrower than its hour steps",
            List(Series("Wind Speed", { { At(17, 45), 10 }, { At(6, 10), 4 } })), QRect(0, 0, 43, 300), false,
            true, false },
        { "plot shorter than its speed steps",
            List(Series("Wind Speed", { { At(17, 45), 30 }, { At(6, 10), 0 } })), QRect(0, 0, 600, 39), true,
            false, false },
        { "speed series without points next to one with",
            List(Series("Wind Speed", {}), Series("Temperature", { { At(17, 45), 20 }, { At(6, 10), 10 } })),
            QRect(0, 0, 600, 300), true, false, true },
        { "all temperatures one negative whole number",
            List(Series("Temperature", { { At(17, 45), -5 }, { At(6, 10), -5 } })), QRect(0, 0, 600, 300),
            true, false, false, false, true },
        { "bounds 0 and 1 too short for two labels",
            List(Series("Wind Speed", { { At(17, 45), 0 }, { At(6, 10), 0 } })), QRect(0, 0, 600, 58), true,
            false, false },
        { "10 x 10 plot",
            List(Series("Wind Speed", { { At(17, 45), 10 }, { At(6, 10), 4 } }),
                Series("Temperature", { { At(17, 45), 20 }, { At(6, 10), 10 } })),
            QRect(5, 5, 10, 10), false, false, false },
        { "0 x 0 plot",
            List(Series("Wind Speed", { { At(17, 45), 10 }, { At(6, 10), 4 } }),
                Series("Temperature", { { At(17, 45), 20 }, { At(6, 10), 10 } })),
            QRect(5, 5, 0, 0), false, false, false },
        { "speeds that are no numbers",
            List(Series("Wind Speed", { { At(12, 0), infinity }, { At(11, 0), nan }, { At(10, 0), 3 } })),
            QRect(0, 0, 600, 300), true, false, false },
    };
    // By reference, since copying a case would copy its series and drop their points.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GraphLayout layout = LayoutGraph(c.series, c.plot, FixedMeasure());
        // The size of the plot has no say in this: even 0 x 0 counts as drawn, because the points
        // span time.
        ASSERT_TRUE(layout.drawn);
        EXPECT_EQ(!layout.hours.ticks.empty(), c.hourTicks);
        EXPECT_EQ(!layout.speed.ticks.empty(), c.speedTicks);
        EXPECT_EQ(!layout.temperature.ticks.empty(), c.temperatureTicks);
        for (const GraphSeries& s : c.series) {
            for (const QPoint& pixel : SeriesPixels(layout, s)) {
                if (c.onLeftAxis) {
                    EXPECT_EQ(pixel.x(), layout.left);
                }
                if (c.onBottomAxis) {
                    EXPECT_EQ(pixel.y(), layout.bottom);
                }
            }
        }

        QImage image(640, 360, QImage::Format_RGB32);
        image.fill(Qt::magenta);
        QPainter painter(&image);
        // There is nothing to compare afterwards. The check is that the call returns, as a tick
        // loop that advanced by 0 pixels would not. The painter is declared after the image, so it
        // is destroyed first and needs no explicit end.
        DrawGraph(painter, c.plot, c.series, true, FixedMeasure());
    }
}

// Paints one graph with a speed and a temperature axis and then checks it from the outside in: the
// untouched border, the background, the axis lines, and for each tick its mark and its label's
// cell.
TEST(GraphDraw, snapshotDrawsAxesTicksAndLabelsInBlackOnWhiteCells)
{
    GuiApp gui;
    const auto series = List(Series("Wind Speed", { { At(17, 45), 14 }, { At(6, 10), 3 } }, "Blue", "Solid"),
        Series("Temperature", { { At(17, 0), 23.1f }, { At(7, 0), 12.5f } }, "Green", "Dash"));
    // The plot keeps 20 pixels away from the image's edges. It covers columns 20 to 619 and rows
    // 20 to 319, so column 620 and row 320 are the first outside and must still be magenta.
    const QRect plot(20, 20, 600, 300);
    const auto [image, layout] = DrawSnapshot(series, QSize(640, 340), plot);
    const GraphLayout& l = layout;
    ASSERT_TRUE(l.drawn);
    ASSERT_FALSE(l.hours.ticks.empty());
    ASSERT_FALSE(l.speed.ticks.empty());
    ASSERT_FALSE(l.temperature.ticks.empty());

    EXPECT_EQ(image.pixelColor(19, 19), QColor(Qt::magenta));
    EXPECT_EQ(image.pixelColor(620, 200), QColor(Qt::magenta));
    EXPECT_EQ(image.pixelColor(300, 320), QColor(Qt::magenta));
    EXPECT_EQ(image.pixelColor(plot.left(), plot.top()), Background);
    EXPECT_EQ(image.pixelColor(plot.right(), plot.top()), Background);
    EXPECT_EQ(image.pixelColor(plot.center().x(), plot.top() + 1), Background);

    // The loops stop before the right and the bottom end, so the corner where those two axes meet
    // is not tested here.
    for (int x = l.left; x < l.right; ++x)
        EXPECT_EQ(image.pixelColor(x, l.bottom), Black) << x;
    for (int y = l.top; y < l.bottom; ++y) {
        EXPECT_EQ(image.pixelColor(l.right, y), Black) << y;
        EXPECT_EQ(image.pixelColor(l.left, y), Black) << y;
    }

    // The metrics are made for the image as paint device, so that they use its resolution, as the
    // painter's own metrics did.
    const FontTextMeasure measure(QFontMetrics(TestFont(), &image));
    // Value labels sit on a baseline 4 pixels below their tick, and the ascent leads from there up
    // to the top of the text's cell: tick.y + 4 - ascent.
    const int ascent = QFontMetrics(TestFont(), &image).ascent();
    const auto cell = [&](const QString& text, int left, int top) {
        return QRect(QPoint(left, top), measure.Size(text));
    };
    // The mark takes the three rows directly under the axis, and the label begins in the fourth,
    // centred on the tick with the half width rounded down.
    for (const HourTick& tick : l.hours.ticks) {
        SCOPED_TRACE(tick.label.toStdString());
        for (int y = l.bottom + 1; y < l.bottom + 4; ++y)
            EXPECT_EQ(image.pixelColor(tick.x, y), Black);
        ExpectTextCell(image, cell(tick.label, tick.x - measure.Size(tick.label).width() / 2, l.bottom + 4));
    }
    // Mirrors the hour ticks sideways: three columns right of the axis for the mark, then the
    // label from the fourth.
    for (const ValueTick& tick : l.speed.ticks) {
        SCOPED_TRACE(tick.value);
        for (int x = l.right + 1; x < l.right + 4; ++x)
            EXPECT_EQ(image.pixelColor(x, tick.y), Black);
        ExpectTextCell(image, cell(QString::number(tick.value), l.right + 4, tick.y + 4 - ascent));
    }
    // Left labels are aligned by their right end. The cell starts its own width plus 5 left of the
    // axis, so it ends two columns before the mark, whatever the number of digits.
    for (const ValueTick& tick : l.temperature.ticks) {
        SCOPED_TRACE(tick.value);
        const QString label = QString::number(tick.value);
        for (int x = l.left - 3; x < l.left; ++x)
            EXPECT_EQ(image.pixelColor(x, tick.y), Black);
        ExpectTextCell(image, cell(label, l.left - 5 - measure.Size(label).width(), tick.y + 4 - ascent));
    }
    // The unit titles are centred on their axis lines, with their cells starting at row 20, the
    // top of the plot.
    ExpectTextCell(
        image, cell(QStringLiteral("kts"), l.right - measure.Size(QStringLiteral("kts")).width() / 2, 20));
    ExpectTextCell(
        image, cell(QStringLiteral("C"), l.left - measure.Size(QStringLiteral("C")).width() / 2, 20));
}

// Both readings have the same speed, which is also the axis' upper bound, so the line is
// horizontal in the top row and its colour and gaps can be counted along one row.
TEST(GraphDraw, seriesPenTakesColourAndStyleFromTheTables)
{
    GuiApp gui;
    struct Case {
        const char* colour;
        const char* style;
        QColor drawn;
        bool solid;
    };
    // Names outside the tables have a fallback: Purple is drawn in red, and Dotted, unlike Dot, is
    // a solid line.
    const Case cases[] = {
        { "Blue", "Solid", Blue, true },
        { "Purple", "Solid", Red, true },
        { "Green", "Dotted", Green, true },
        { "Green", "Dot", Green, false },
        { "Black", "DashDotDot", Black, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.colour) + " " + c.style);
        const auto series
            = List(Series("Wind Speed", { { At(16, 0), 5 }, { At(8, 0), 5 } }, c.colour, c.style));
        const auto [image, layout] = DrawSnapshot(series, QSize(600, 300), QRect(0, 0, 600, 300));
        const QPolygon pixels = SeriesPixels(layout, series[0]);
        ASSERT_EQ(pixels.size(), 2);
        // The count below reads only the row layout.top, so both ends must lie in it.
        ASSERT_EQ(pixels[0].y(), layout.top);
        ASSERT_EQ(pixels[1].y(), layout.top);
        int inColour = 0;
        int background = 0;
        // The end columns are left out because they can coincide with the black lines of the left
        // and right axes.
        for (int x = pixels[1].x() + 1; x < pixels[0].x(); ++x) {
            inColour += image.pixelColor(x, layout.top) == c.drawn;
            background += image.pixelColor(x, layout.top) == Background;
        }
        // The pen's colour must occur, and together with the background it must account for each
        // pixel between the ends, so there is no blended colour. A solid line then shows no
        // background at all, and a broken one shows some.
        EXPECT_GT(inColour, 0);
        EXPECT_EQ(inColour + background, pixels[0].x() - pixels[1].x() - 1);
        EXPECT_EQ(background == 0, c.solid);
    }
}

// Gives the painter settings that would blend or recolour the picture if the graph used them, then
// checks that a snapshot has exactly six colours and that the painter gets its settings back.
TEST(GraphDraw, snapshotPaintsOnlyThePaintedColoursAndLeavesThePainterAsItWas)
{
    GuiApp gui;
    // The series are chosen to bring in each colour of the list below: Purple supplies the red,
    // and the white series makes white appear as a line too.
    const auto series = List(Day("Wind Speed", "Blue", "Solid", 0, 25, 0),
        Day("Wind Speed", "Green", "Dash", 3, 18, 1), Day("Temperature", "Purple", "Dot", -4, 21, 2),
        Day("Temperature", "Black", "DashDot", 2, 9, 3), Day("Wind Speed", "White", "Dotted", 5, 30, 4));
    QImage image(600, 300, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    QPainter painter(&image);
    QFont font = TestFont();
    font.setStyleStrategy(QFont::PreferAntialias);
    painter.setFont(font);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    // Magenta is also the colour of the fill. A stroke made with the caller's pen, or a pixel left
    // unpainted, would both show up as a colour too many.
    const QPen pen(Qt::magenta, 3);
    painter.setPen(pen);
    const QPainter::RenderHints hints = painter.renderHints();

    DrawGraph(painter, image.rect(), series, true);
    EXPECT_EQ(painter.renderHints(), hints);
    EXPECT_EQ(painter.font(), font);
    EXPECT_EQ(painter.font().styleStrategy(), QFont::PreferAntialias);
    EXPECT_EQ(painter.pen(), pen);
    painter.end();

    const QList<QColor> painted { Background, Black, White, Red, Green, Blue };
    QSet<QRgb> found;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            found.insert(image.pixel(x, y));
    // QSet::remove returns false when the colour was absent, so this proves that each listed
    // colour was painted. What remains in the set afterwards is a colour that should not be there.
    for (const QColor& colour : painted)
        EXPECT_TRUE(found.remove(colour.rgb())) << colour.name().toStdString();
    EXPECT_TRUE(found.isEmpty()) << found.size() << " other colours";
}

namespace {
struct Heading {
    Reading reading; // the direction's number as the value
    float degrees;
    bool recorded = false; // the record's own degrees, not its direction's
};

// A direction series, newest first.
GraphSeries Directions(const std::vector<Heading>& headings, const char* colour = "Blue")
{
    GraphSeries series = Series("Wind Direction", {}, colour);
    for (const Heading& h : headings) {
        series.AddPoint(h.reading.time, h.reading.value);
        // AddPoint takes a time and a value only, so the angle is written into the point it has
        // just appended. This must happen before the next point is added.
        series.m_points.back().degrees = h.degrees;
        series.m_points.back().degreesRecorded = h.recorded;
    }
    return series;
}

// NaN marks a direction without an angle. It is unequal to everything, itself included, so code
// must test for it with isnan and not with ==.
constexpr float Unknown = std::numeric_limits<float>::quiet_NaN();
} // namespace

// Runs once with the direction alone and once with a speed series beside it, as the compass axis
// takes the right axis' place when that is free and moves one margin further right when it is not.
TEST(GraphDraw, windDirectionDrawsDotsAgainstACompassAxisOnTheRight_beyondTheSpeedLabels)
{
    GuiApp gui;
    // At 8:00 east by its recorded degrees, at 12:00 south-west by its name, at 17:45 a direction of no
    // known angle.
    for (const bool withSpeed : { false, true }) {
        SCOPED_TRACE(withSpeed);
        std::vector<GraphSeries> series;
        series.push_back(Directions({ { { At(17, 45), 99 }, Unknown }, { { At(12, 0), 11 }, 225.0f },
            { { At(8, 0), 3 }, 90.0f, true } }));
        // Added behind the direction, which therefore stays at the front of the list. It is red so
        // that the count of blue pixels below still covers the dots only.
        if (withSpeed)
            series.push_back(Series("Wind Speed", { { At(18, 0), 20 }, { At(6, 0), 0 } }, "Red"));
        const auto [image, layout] = DrawSnapshot(series, QSize(600, 300), QRect(0, 0, 600, 300));
        ASSERT_TRUE(layout.drawn);
        ASSERT_TRUE(layout.direction.shown);
        EXPECT_EQ(layout.speed.shown, withSpeed);
        EXPECT_FALSE(layout.temperature.shown);
        // Beside the speed axis' labels, or in the speed axis' place.
        EXPECT_EQ(layout.direction.x, withSpeed ? layout.right + layout.margin : layout.right);
        // The widest letter, with its offset of 4 from the axis, must still end within the plot's
        // 600 pixels, also when the axis has moved outwards.
        EXPECT_LE(layout.direction.x + 4 + QFontMetrics(TestFont()).horizontalAdvance(u'W'), 600);
        QStringList labels;
        std::vector<int> rows;
        for (const DirectionTick& tick : layout.direction.ticks) {
            labels << tick.label;
            rows.push_back(tick.y);
        }
        // Read from the bottom up the axis makes a full circle, so north stands at both ends, for
        // 0 and for 360 degrees.
        EXPECT_EQ(labels, QStringList({ "N", "E", "S", "W", "N" }));
        // Truncated like the points. The topmost tick is compared with the axis' top instead of
        // four quarters, which would fall short when the height is not divisible by 4.
        const int quarter = layout.height / 4;
        ASSERT_EQ(rows.size(), 5u);
        EXPECT_EQ(rows[0], layout.bottom);
        EXPECT_EQ(rows[1], layout.bottom - quarter);
        EXPECT_EQ(rows[4], layout.top);
        EXPECT_EQ(image.pixelColor(layout.direction.x, (layout.top + layout.bottom) / 2), Black);

        // East's dot at a quarter of the height, south-west's at five eighths, in the series' colour.
        const QPolygon dots = SeriesPixels(layout, series.front());
        // Three headings give two dots: the one without a known angle is left out. The order stays
        // newest first, so 12:00 comes before 8:00.
        ASSERT_EQ(dots.size(), 2);
        EXPECT_EQ(
            dots[0], QPoint(TimeColumn(layout, At(12, 0)), layout.bottom - int(225.0 / 360 * layout.height)));
        EXPECT_EQ(dots[1], QPoint(TimeColumn(layout, At(8, 0)), layout.bottom - quarter));
        // A dot is a square of 3 x 3 pixels around its point. The centre and two opposite corners
        // are looked up here, and the total of 18 below shows that nothing else is blue.
        for (const QPoint& dot : dots) {
            for (const QPoint& offset : { QPoint(0, 0), QPoint(-1, -1), QPoint(1, 1) })
                EXPECT_EQ(image.pixelColor(dot + offset), Blue) << dot.x() << ',' << dot.y();
        }
        // Dots, not a line: nothing blue between them.
        EXPECT_EQ(CountOf(image, Blue), 2 * 9);
    }
}

// Speeds are stored in knots and temperatures in Celsius. Each case checks that the bounds and
// steps are found after conversion and that the points follow them: 21.5 knots are 39.8 km/h, 199
// of 200 pixels on an axis to 40, so row 21.
TEST(GraphUnits, axesAreSearchedAndPointsPlacedInTheShownUnits)
{
    GuiApp gui;
    // 3.4 and 3.5 knots are forces 1 and 2, 21.4 and 21.5 knots forces 5 and 6.
    const auto series
        = List(Series("Wind Speed",
                   { { At(18, 0), 21.5f }, { At(15, 0), 21.4f }, { At(12, 0), 3.5f }, { At(6, 0), 3.4f } }),
            Series("Temperature", { { At(18, 0), 23.1f }, { At(6, 0), 12.5f } }));
    struct Case {
        GraphUnits units;
        const char* speedTitle;
        int speedStep, speedHigh;
        // Truncation can put two speeds in one row: in mph, 21.5 and 21.4 knots are 197.9 and
        // 197.0 pixels up, both row 23. In forces, 6 of 12 is 100 pixels up, row 120, and 5 of 12
        // is 83, row 137.
        std::vector<int> speedY; // the speed points, newest first
        const char* temperatureTitle;
        int temperatureStep, temperatureLow, temperatureHigh;
        std::vector<int> temperatureY;
    };
    // 200 pixels for the value axes, from y 20 to 220, room for labels a step of 40 pixels apart. The
    // temperature axis reaches down to freezing at least, 0 C or 32 F.
    const Case cases[] = {
        { { SpeedUnit::Knots, TemperatureUnit::Celsius }, "kts", 5, 25, { 48, 49, 192, 193 }, "C", 5, 0, 25,
            { 36, 120 } },
        { { SpeedUnit::MetresPerSecond, TemperatureUnit::Fahrenheit }, "m/s", 2, 12, { 36, 37, 190, 191 },
            "F", 10, 30, 80, { 46, 122 } },
        { { SpeedUnit::KilometresPerHour, TemperatureUnit::Celsius }, "km/h", 10, 40, { 21, 22, 188, 189 },
            "C", 5, 0, 25, { 36, 120 } },
        { { SpeedUnit::MilesPerHour, TemperatureUnit::Fahrenheit }, "mph", 5, 25, { 23, 23, 188, 189 }, "F",
            10, 30, 80, { 46, 122 } },
        // Forces 0 to 12 whatever the speeds; each point at its force, 200 / 12 pixels a force.
        { { SpeedUnit::Beaufort, TemperatureUnit::Celsius }, "Bft", 2, 12, { 120, 137, 187, 204 }, "C", 5, 0,
            25, { 36, 120 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speedTitle);
        const GraphLayout layout = LayoutGraph(series, QRect(0, 0, 600, 238), FixedMeasure(), c.units);
        ASSERT_EQ(layout.bottom, 220);
        EXPECT_EQ(layout.speed.title, QString::fromUtf8(c.speedTitle));
        EXPECT_EQ(layout.speed.step, c.speedStep);
        EXPECT_EQ(layout.speed.low, 0);
        EXPECT_EQ(layout.speed.high, c.speedHigh);
        // The last tick carries the upper bound itself, so the steps divide the axis without a
        // remainder.
        EXPECT_EQ(layout.speed.ticks.back().value, c.speedHigh);
        EXPECT_EQ(layout.temperature.title, QString::fromUtf8(c.temperatureTitle));
        // In Fahrenheit, 23.1 and 12.5 Celsius are 73.6 and 54.5. The axis runs from 30, the
        // multiple of 10 below freezing, to 80, so the first lies 43.6 / 50 of the way up: 174
        // pixels, row 46.
        EXPECT_EQ(layout.temperature.step, c.temperatureStep);
        EXPECT_EQ(layout.temperature.low, c.temperatureLow);
        EXPECT_EQ(layout.temperature.high, c.temperatureHigh);

        std::vector<int> speedY;
        for (const QPoint& pixel : SeriesPixels(layout, series[0]))
            speedY.push_back(pixel.y());
        EXPECT_EQ(speedY, c.speedY);
        std::vector<int> temperatureY;
        for (const QPoint& pixel : SeriesPixels(layout, series[1]))
            temperatureY.push_back(pixel.y());
        EXPECT_EQ(temperatureY, c.temperatureY);
        // Times do not depend on units.
        EXPECT_EQ(SeriesPixels(layout, series[0])[1].x(), 439);

        // The titles and labels are drawn as in knots: black text in white cells.
        const auto [image, drawn] = DrawSnapshot(series, QSize(600, 300), QRect(0, 0, 600, 300), c.units);
        // From here on the positions come from the layout made with the real font, not from the
        // fixed one above, since the two have different margins.
        const FontTextMeasure measure(QFontMetrics(TestFont(), &image));
        const int ascent = QFontMetrics(TestFont(), &image).ascent();
        const QSize speedTitle = measure.Size(drawn.speed.title);
        ExpectTextCell(image, QRect(QPoint(drawn.right - speedTitle.width() / 2, 0), speedTitle));
        const QSize temperatureTitle = measure.Size(drawn.temperature.title);
        ExpectTextCell(image, QRect(QPoint(drawn.left - temperatureTitle.width() / 2, 0), temperatureTitle));
        // Only the topmost speed label is looked up. Its cell follows the same offsets as in the
        // snapshot test.
        const ValueTick& top = drawn.speed.ticks.back();
        ExpectTextCell(image,
            QRect(QPoint(drawn.right + 4, top.y + 4 - ascent), measure.Size(QString::number(top.value))));
    }
}

// The Beaufort axis does not adapt its range to the readings, so only the step and the choice of
// labels can give way when the plot gets lower.
TEST(GraphUnits, beaufortAxisKeepsForcesZeroToTwelveAndItsLabelsApartAtAnyHeight)
{
    // The cases agree with a need of 26 pixels, two label heights, for each label. At 238 the axis
    // has 200 pixels: room for the 7 labels of step 2 (182) but not for the 13 of step 1 (338). At
    // 70 it has 32, too few for two labels by that count, yet the ends still stand apart; at 50 it
    // has 12, less than one label's height.
    struct Case {
        int plotHeight;
        int step;
        std::vector<int> labels;
    };
    // With labels 13 pixels high, the axes are 38 pixels shorter than the plot.
    const Case cases[] = {
        { 400, 1, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 } },
        { 238, 2, { 0, 2, 4, 6, 8, 10, 12 } },
        { 170, 3, { 0, 3, 6, 9, 12 } },
        { 145, 4, { 0, 4, 8, 12 } },
        { 120, 6, { 0, 6, 12 } },
        { 100, 12, { 0, 12 } },
        // No step fits: the ends alone.
        { 70, 12, { 0, 12 } },
        // Force 12's label would cover force 0's: no labels.
        { 50, 12, {} },
    };
    // Calm all day: the axis still reaches force 12.
    const auto series = List(Series("Wind Speed", { { At(17, 45), 0.4f }, { At(6, 10), 0 } }));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plotHeight);
        const GraphLayout layout = LayoutGraph(series, QRect(0, 0, 600, c.plotHeight), FixedMeasure(),
            { SpeedUnit::Beaufort, TemperatureUnit::Celsius });
        EXPECT_EQ(layout.speed.step, c.step);
        EXPECT_EQ(TickValues(layout.speed), c.labels);
        if (!c.labels.empty()) {
            // 13 is the height of a label, so neighbouring labels cannot overlap.
            EXPECT_GE(layout.speed.pixelStep, 13);
        }
        // 0.4 knots is force 0, so the point lies on the bottom axis and not slightly above it, as
        // the plain speed would.
        EXPECT_EQ(SeriesPixels(layout, series[0]).front().y(), layout.bottom);
    }
}

// The margin is the widest allowed label plus 7 pixels, 14 + 7 or 21 + 7. In knots and Celsius it
// stays at 21 even for "110" or "-12", so the familiar graph does not change its shape.
TEST(GraphUnits, threeDigitLabelsOfAChosenUnitWidenTheMargins_knotsAndCelsiusKeepTheirs)
{
    struct Case {
        const char* name;
        GraphUnits units;
        float speed, temperature;
        int margin;
    };
    // Labels are 7 pixels a character, "30" 14: a margin of 21 for two characters, 28 for three.
    const Case cases[] = {
        { "110 kts", {}, 110, 20, 21 },
        { "-12 C", {}, 20, -12, 21 },
        { "60 kts in km/h", { SpeedUnit::KilometresPerHour, TemperatureUnit::Celsius }, 60, 20, 28 },
        { "60 kts in m/s", { SpeedUnit::MetresPerSecond, TemperatureUnit::Celsius }, 60, 20, 21 },
        { "40 C in F", { SpeedUnit::Knots, TemperatureUnit::Fahrenheit }, 20, 40, 28 },
        { "-30 C in F", { SpeedUnit::Knots, TemperatureUnit::Fahrenheit }, 20, -30, 28 },
        { "Beaufort", { SpeedUnit::Beaufort, TemperatureUnit::Celsius }, 70, 20, 21 },
    };
    // The conversion decides, not the stored value: 60 knots are 111 km/h and need three digits
    // but only 31 m/s, 40 Celsius are 104 Fahrenheit, and -30 Celsius are -22, where the minus
    // sign is the third character.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto series = List(Series("Wind Speed", { { At(18, 0), c.speed }, { At(6, 0), 0 } }),
            Series("Temperature", { { At(18, 0), c.temperature }, { At(6, 0), 0 } }));
        const GraphLayout layout = LayoutGraph(series, QRect(0, 0, 600, 300), FixedMeasure(), c.units);
        EXPECT_EQ(layout.margin, c.margin);
        EXPECT_EQ(layout.left, c.margin);
        EXPECT_EQ(layout.right, 600 - c.margin);
        // The first hour tick sits on the left axis, so the wider margin moves the time axis as
        // well as the value labels.
        EXPECT_EQ(layout.hours.ticks.front().x, c.margin);
    }
}

namespace {
// Like At, but with the day of December 2026 to choose, for series that run over several days.
DateTime OnDay(int day, int hour, int minute)
{
    return DateTime(2026, 12, day, hour, minute, 0);
}

// Readings every interval minutes from first to last (inclusive), newest first, at value.
GraphSeries Every(int interval, const DateTime& first, const DateTime& last, float value = 10)
{
    GraphSeries series = Series("Wind Speed", {});
    // The difference in days is a floating-point number, so it is rounded rather than cut. An hour
    // at ten minutes is 6 intervals, and a result of 5.9999 would otherwise lose a reading.
    const int count = int(std::lround(last.DaysSince(first) * 1440 / interval));
    // Counts the intervals down to 0, both ends included, so six intervals give seven readings.
    // Each time is computed from first and not from its neighbour, so rounding errors do not add
    // up.
    for (int i = count; i >= 0; --i)
        series.AddPoint(first.AddDays(i * interval / 1440.0), value);
    return series;
}
} // namespace

// Over several days the axis covers whole days from midnight, wherever the points begin and end.
// This differs from the one-day axis, which is fitted to the hours of its readings.
TEST(GraphDays, axisSpansThePeriodExactly_takesTheFirstStepWhoseLabelsFit_andMarksEachMidnightWithTheDay)
{
    struct Case {
        int plotWidth;
        int step;
        QStringList labels; // the last tick, at the end of the period, has none
    };
    // Three days ending on Tuesday 22 December, with points from Sunday 6:10 to Tuesday 17:45; day marks
    // 42 pixels wide, the widest label.
    const Case cases[] = {
        { 1000, 12, { "Sun 20", "12:00", "Mon 21", "12:00", "Tue 22", "12:00", "" } },
        { 500, 24, { "Sun 20", "Mon 21", "Tue 22", "" } },
        { 300, 48, { "Sun 20", "Tue 22" } },
        // No step fits: a week's, which the period does not reach the end of.
        { 150, 168, { "Sun 20" } },
    };
    // The readings start at 6:10 on the first day and stop at 17:45 on the last, so an axis fitted
    // to them would begin and end elsewhere than the expected 0 and 72 hours.
    const auto series = List(Series("Wind Speed", { { OnDay(22, 17, 45), 10 }, { OnDay(20, 6, 10), 4 } }));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plotWidth);
        // The period is a number of days and its last day. The 14:35 has no influence: the axis
        // still ends with the 22nd.
        const GraphLayout layout = LayoutGraph(
            series, QRect(0, 0, c.plotWidth, 300), FixedMeasure(), {}, { 3, OnDay(22, 14, 35) });
        ASSERT_TRUE(layout.drawn);
        EXPECT_TRUE(layout.hours.overDays);
        EXPECT_EQ(layout.hours.step, c.step);
        EXPECT_EQ(layout.hours.startHour, 0);
        EXPECT_EQ(layout.hours.endHour, 72);
        EXPECT_EQ(TickLabels(layout.hours), c.labels);
        EXPECT_EQ(TimeColumn(layout, OnDay(20, 0, 0)), layout.left);
        // As on the one-day axis, the span is a second short of the full hours, so the last second
        // of the period falls on the right axis.
        EXPECT_EQ(TimeColumn(layout, DateTime(2026, 12, 22, 23, 59, 59)), layout.right);
        // The points lie where their times do along the period.
        EXPECT_EQ(
            TimeColumn(layout, OnDay(20, 6, 10)), layout.left + int((6 + 10 / 60.0) / 72 * layout.width));
        // 17:45 on the third day is 48 + 17.75 = 65.75 hours into the period. On the plot 1000
        // wide, with 958 pixels of axis, that is 874 pixels from the left.
        EXPECT_EQ(
            TimeColumn(layout, OnDay(22, 17, 45)), layout.left + int((65 + 45 / 60.0) / 72 * layout.width));
    }
}

// Thirty days that end on 20 January begin on 22 December, so the period crosses the end of a
// year, and its last fifteen days have no readings.
TEST(GraphDays, aMonthEndsAtThePickedDayWhereverThePointsStop)
{
    // Thirty days ending on 20 January, recorded up to 5 January only.
    const auto series = List(Series(
        "Wind Speed", { { DateTime(2027, 1, 5, 12, 0, 0), 10 }, { DateTime(2026, 12, 22, 3, 0, 0), 4 } }));
    const FixedMeasure measure;
    for (const int width : { 320, 700, 1400 }) {
        SCOPED_TRACE(width);
        const GraphLayout layout
            = LayoutGraph(series, QRect(0, 0, width, 300), measure, {}, { 30, DateTime(2027, 1, 20) });
        ASSERT_TRUE(layout.drawn);
        // Over days the start is the first day's full day number, not a fraction of a day as on
        // the one-day axis.
        EXPECT_EQ(layout.hours.start, DateTime(2026, 12, 22).Days());
        // The axis ends a second before the midnight after the picked day.
        EXPECT_GE(TimeColumn(layout, DateTime(2027, 1, 20, 23, 59, 59)), layout.right - 1);
        // The midnight after the period is the right end exactly. The second before it may be
        // truncated into the column beside it, hence the tolerance of 1 above.
        EXPECT_EQ(TimeColumn(layout, DateTime(2027, 1, 21)), layout.right);
        ASSERT_FALSE(layout.hours.ticks.empty());
        EXPECT_EQ(layout.hours.ticks.front().label, u"Tue 22");
        EXPECT_LE(layout.hours.ticks.back().x, layout.right);
        // No label names a day after the period.
        for (const HourTick& tick : layout.hours.ticks)
            EXPECT_NE(tick.label, u"Thu 21") << tick.x;
    }
}

// Goes through close to a thousand widths for each period instead of picking examples, because
// whether labels collide depends on how the day steps round to pixels.
TEST(GraphDays, labelsNeverOverlapNorCrossThePlotsEdgesAtAnyWidth)
{
    const auto series = List(Series("Wind Speed", { { OnDay(31, 23, 0), 10 }, { OnDay(2, 0, 0), 4 } }));
    const FixedMeasure measure;
    for (const int days : { 2, 7, 30 }) {
        // It begins at 40, less than the two margins of 21 together, so plots without any axis
        // width are included. Steps of 3 reach even and odd widths alike.
        for (int width = 40; width <= 3000; width += 3) {
            SCOPED_TRACE(testing::Message() << days << " days, " << width);
            const QRect plot(10, 0, width, 300);
            const GraphLayout layout = LayoutGraph(series, plot, measure, {}, { days, OnDay(31, 0, 0) });
            // Starts at the smallest int, so that the first label has no neighbour to keep clear
            // of.
            int right = std::numeric_limits<int>::min();
            for (const HourTick& tick : layout.hours.ticks) {
                // Unlabelled ticks, such as one at the end of the period, take no room and do not
                // move the limit.
                if (tick.label.isEmpty())
                    continue;
                const int labelWidth = measure.Size(tick.label).width();
                // The limit is the first column after the previous label, and being strictly
                // greater leaves at least one empty column between two labels.
                EXPECT_GT(tick.labelLeft, right) << tick.label.toStdString();
                // Inside the frame's border.
                EXPECT_GT(tick.labelLeft, plot.left()) << tick.label.toStdString();
                EXPECT_LT(tick.labelLeft + labelWidth - 1, plot.right()) << tick.label.toStdString();
                right = tick.labelLeft + labelWidth;
            }
        }
    }
}

TEST(GraphDays, gapIsMoreThanTwoAndAHalfMediansAndAtLeastAQuarterOfAnHour)
{
    struct Case {
        double interval, median; // minutes
        bool gap;
    };
    // Both conditions must hold. 15 minutes after a median of 5 pass both, being over 12.5 and
    // reaching the quarter. 14 fail the quarter, and 15 after a median of 6 equal two and a half
    // medians without exceeding them. A median of 0 leaves only the quarter to decide.
    const Case cases[] = {
        { 25, 10, false }, // two and a half medians exactly
        { 26, 10, true },
        { 14, 5, false }, // under a quarter of an hour
        { 15, 5, true },
        { 15, 6, false },
        { 600, 0, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.interval << " after " << c.median);
        // IsGap takes both times in days, so the minutes are divided by 1440.
        EXPECT_EQ(IsGap(c.interval / 1440, c.median / 1440), c.gap);
    }
    // Seven readings ten minutes apart make six equal intervals, whose median must be one of them.
    // Times are floating-point days, hence the tolerance.
    EXPECT_NEAR(MedianInterval(Every(10, OnDay(21, 0, 0), OnDay(21, 1, 0))), 10 / 1440.0, 1e-9);
}

// There are no readings between 0:00 and 18:00 on the 21st, far more than a gap needs. The same
// series is laid out with a period and without one, and only the first may break the line.
TEST(GraphDays, lineBreaksAtAGapOverSeveralDaysOnly)
{
    // Ten-minute readings with the night of the 21st missing.
    GraphSeries series = Every(10, OnDay(21, 18, 0), OnDay(22, 6, 0));
    // The older stretch is appended after the newer one, which keeps the series newest first.
    // Looping over a data member keeps the temporary series alive until the loop ends; a function
    // returning a reference would not, before C++23.
    for (const GraphPoint& p : Every(10, OnDay(20, 6, 0), OnDay(21, 0, 0)).m_points)
        series.AddPoint(p.time, p.value);
    const auto list = List(std::move(series));
    const GraphLayout days
        = LayoutGraph(list, QRect(0, 0, 2000, 300), FixedMeasure(), {}, { 3, OnDay(22, 0, 0) });
    const std::vector<QPolygon> lines = SeriesLines(days, list.front(), SeriesPixels(days, list.front()));
    ASSERT_EQ(lines.size(), 2u);
    // Twelve hours at ten minutes are 72 intervals and 73 readings, and the 18 hours before the
    // gap give 109. The newer stretch is the first line.
    EXPECT_EQ(lines[0].size(), 73);
    EXPECT_EQ(lines[1].size(), 109);
    // Within a line time runs backwards, so the first line ends at 18:00, just after the gap, and
    // the second begins at 0:00, just before it.
    EXPECT_EQ(lines[0].last().x(), TimeColumn(days, OnDay(21, 18, 0)));
    EXPECT_EQ(lines[1].first().x(), TimeColumn(days, OnDay(21, 0, 0)));

    // Without a period the line stays whole: one polygon with all pixels, including the jump
    // across the missing hours.
    const GraphLayout day = LayoutGraph(list, QRect(0, 0, 2000, 300), FixedMeasure());
    EXPECT_EQ(SeriesLines(day, list.front(), SeriesPixels(day, list.front())),
        std::vector<QPolygon>({ SeriesPixels(day, list.front()) }));
}

TEST(GraphDays, moreReadingsThanColumns_keepEachColumnsLowestAndHighestInOrder)
{
    // Minute readings over two days with one gust; a pane first wider, then narrower than their count.
    GraphSeries series = Series("Wind Speed", {});
    // The values repeat from 10 to 16 every seven minutes, so most columns of the narrow pane hold
    // different rows. The single 60 at minute 1000, 16:40 on the first day, would vanish if a
    // column kept just any of its readings.
    for (int i = 2 * 1440 - 1; i >= 0; --i)
        series.AddPoint(OnDay(21, 0, 0).AddDays(i / 1440.0), i == 1000 ? 60.0f : float(10 + i % 7));
    const auto list = List(std::move(series));
    // There are 2880 readings. A pane 4000 wide has 3958 columns and keeps them all; one 400 wide
    // has 358, about eight readings each, and must thin them out.
    for (const int width : { 4000, 400 }) {
        SCOPED_TRACE(width);
        const GraphLayout layout
            = LayoutGraph(list, QRect(0, 0, width, 300), FixedMeasure(), {}, { 2, OnDay(22, 0, 0) });
        const QPolygon pixels = SeriesPixels(layout, list.front());
        const std::vector<QPolygon> lines
            = SeriesLines(layout, list.front(), SeriesPixels(layout, list.front()));
        ASSERT_EQ(lines.size(), 1u);
        const QPolygon& line = lines.front();
        if (pixels.size() <= layout.width) {
            EXPECT_EQ(line, pixels);
            continue;
        }
        std::map<int, std::pair<int, int>> extremes; // column: lowest and highest pixel row
        for (const QPoint& p : pixels) {
            auto [it, added] = extremes.try_emplace(p.x(), p.y(), p.y());
            // Rows grow downwards, so the lowest point of a column is its greatest y and the
            // highest its smallest.
            it->second = { std::max(it->second.first, p.y()), std::min(it->second.second, p.y()) };
        }
        std::map<int, std::pair<int, int>> kept;
        for (const QPoint& p : line) {
            auto [it, added] = kept.try_emplace(p.x(), p.y(), p.y());
            it->second = { std::max(it->second.first, p.y()), std::min(it->second.second, p.y()) };
        }
        // Equal maps mean that each column still reaches as high and as low as its readings did
        // and that no column was lost. The size check below limits this to two points a column, so
        // the thinning really takes place.
        EXPECT_EQ(kept, extremes);
        EXPECT_LE(line.size(), 2 * qsizetype(extremes.size()));
        // Columns run right to left, as the points do, newest first.
        EXPECT_TRUE(std::is_sorted(
            line.rbegin(), line.rend(), [](const QPoint& a, const QPoint& b) { return a.x() < b.x(); }));
    }
}

// Hovering works backwards from a column to a time, then picks the nearest recorded time among all
// series, and after that each series' own reading nearest to it.
TEST(GraphHover, readsTheNearestRecordedTimeAndEachSeriesValueThen)
{
    GraphSeries speed = Series("Wind Speed", { { At(10, 12), 15 }, { At(10, 0), 14.2f }, { At(9, 50), 13 } });
    speed.SetStation(QStringLiteral("Tarifa"));
    GraphSeries temperature = Series("Temperature", { { At(10, 5), 20.5f }, { At(8, 0), 18 } });
    temperature.SetStation(QStringLiteral("Tarifa"));
    GraphSeries direction = Series("Wind Direction", { { At(10, 0), 3 }, { At(9, 0), 9 } });
    direction.SetStation(QStringLiteral("Levante"));
    const auto list = List(std::move(speed), std::move(temperature), std::move(direction));
    // A direction's value is a number that this function turns into a name. Only 3 is known here,
    // others give an empty name.
    const DirectionNamer names = [](int id) { return id == 3 ? QStringLiteral("NE") : QString(); };
    struct Case {
        DateTime pointed;
        GraphUnits units;
        DateTime time;
        QString text;
    };
    // At 10:04 the nearest recorded time is the temperature's 10:05, and the speed then shows its
    // 10:00 reading, 5 minutes away, rather than that of 10:12, 7 away. A reading 15 minutes off
    // still counts, as the temperature at 9:50 shows, but one an hour off does not, as the
    // direction at 8:00 shows.
    const Case cases[] = {
        { At(10, 1), {}, At(10, 0),
            "Tue 22 Dec 2026 10:00\nTarifa Wind Speed 14.2kts\nTarifa Temperature 20.5'C\nLevante Wind "
            "Direction NE" },
        { At(10, 4), { SpeedUnit::KilometresPerHour, TemperatureUnit::Fahrenheit }, At(10, 5),
            "Tue 22 Dec 2026 10:05\nTarifa Wind Speed 26.3km/h\nTarifa Temperature 68.9'F\nLevante Wind "
            "Direction NE" },
        // Before the first speed: the temperature alone, the others being further off than they reach.
        { At(7, 0), { SpeedUnit::Beaufort, TemperatureUnit::Celsius }, At(8, 0),
            "Tue 22 Dec 2026 08:00\nTarifa Temperature 18.0'C" },
        { At(9, 50), { SpeedUnit::Beaufort, TemperatureUnit::Celsius }, At(9, 50),
            "Tue 22 Dec 2026 09:50\nTarifa Wind Speed F4\nTarifa Temperature 20.5'C\nLevante Wind Direction "
            "NE" },
    };
    for (const Case& c : cases) {
        const GraphLayout shown = LayoutGraph(list, QRect(0, 0, 900, 300), FixedMeasure(), c.units);
        SCOPED_TRACE(c.text.toStdString());
        const std::optional<GraphHover> hover = HoverAt(shown, list, TimeColumn(shown, c.pointed), names);
        ASSERT_TRUE(hover.has_value());
        EXPECT_EQ(hover->time, c.time);
        // The marker goes to the column of the recorded time that was found, not to the column
        // pointed at.
        EXPECT_EQ(hover->x, TimeColumn(shown, c.time));
        EXPECT_EQ(hover->text, c.text);
    }
    // With no series there is no time axis to read from, so there is no result at all rather than
    // an empty text.
    EXPECT_FALSE(HoverAt(LayoutGraph({}, QRect(0, 0, 900, 300), FixedMeasure()), {}, 100, names));
}

namespace {
// A day of wind speeds from 6:00 to 18:00 every ten minutes, at value(fraction of the day's span).
template <typename Value> GraphSeries SpeedDay(const char* station, const char* colour, Value value)
{
    GraphSeries series = Series("Wind Speed", {}, colour);
    series.SetStation(QString::fromUtf8(station));
    // 73 readings: i = 72 is 18:00, the right end, where the function gets 1, and i = 0 is 6:00,
    // where it gets 0.
    for (int i = 72; i >= 0; --i)
        series.AddPoint(At(6 + i / 6, i % 6 * 10), value(i / 72.0));
    // The speed axis runs from 0 to 30 knots whatever the values.
    series.m_maxValue = 30.0f;
    return series;
}

// The place a box of this size takes in a corner of the axes' area, 4 pixels inside the axis
// lines. The size comes from the box itself, so comparing with the result tests the position only.
QRect Corner(const GraphLayout& layout, const QRect& box, bool top, bool left)
{
    const QRect inside
        = QRect(QPoint(layout.left, layout.top), QPoint(layout.right, layout.bottom)).adjusted(4, 4, -4, -4);
    QRect corner(QPoint(), box.size());
    // QRect::bottom() and right() are the last pixels inside, so the + 1 makes the box end exactly
    // on them instead of one pixel short.
    corner.moveTop(top ? inside.top() : inside.bottom() - box.height() + 1);
    corner.moveLeft(left ? inside.left() : inside.right() - box.width() + 1);
    return corner;
}
} // namespace

// Each case leaves certain corners free of points and names the one the legend must take. The rows
// are checked as well: a direction or a series without points is not listed, and the rest are
// given by their index in the list.
TEST(GraphLegend, liesInTheCornerThatCoversTheFewestPoints_andListsOnlyTheSeriesThatDrawPoints)
{
    struct Case {
        const char* rule;
        // Plain function pointers, which lambdas without captures convert to, so cases with one
        // and with two lines share a type.
        std::vector<float (*)(double)> lines;
        bool top, left;
    };
    // The cases also settle ties. With all four corners free the legend goes top right. With both
    // bottom corners free it takes the left one, and with top left and bottom right free it takes
    // top left. Only in the last case is bottom right the single free corner.
    const Case cases[] = {
        { "a line through the middle covers no corner: top right", { [](double) { return 15.0f; } }, true,
            false },
        { "a line along the top: bottom left", { [](double) { return 28.0f; } }, false, true },
        { "rising from bottom left to top right: top left", { [](double f) { return float(30 * f); } }, true,
            true },
        { "high on the right and low on the left: bottom right",
            { [](double f) { return f < 0.5 ? 2.0f : 28.0f; },
                [](double f) { return f < 0.5 ? 28.0f : 15.0f; } },
            false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        std::vector<GraphSeries> list;
        for (float (*line)(double) : c.lines)
            list.push_back(SpeedDay("Tarifa", "Blue", line));
        // Listed without a line: a direction and a station without points.
        list.push_back(Series("Wind Direction", { { At(9, 0), 3 }, { At(8, 0), 4 } }));
        list.push_back(Series("Temperature", {}));
        const GraphLayout layout = LayoutGraph(list, QRect(0, 0, 600, 300), FixedMeasure());
        const LegendLayout legend = LayoutLegend(layout, list, SeriesPixels(layout, list), FixedMeasure());
        ASSERT_FALSE(legend.box.isEmpty());
        EXPECT_EQ(legend.rows.size(), c.lines.size());
        EXPECT_EQ(legend.rows.front(), 0u);
        EXPECT_EQ(legend.box, Corner(layout, legend.box, c.top, c.left));
        // "Tarifa Wind Speed" 17 characters of 7 pixels, after a sample of 24 and padding.
        EXPECT_EQ(legend.box.width(), 3 * 4 + 24 + 17 * 7 + 2);
        // One row makes the box 23 pixels high, two rows 38.
        EXPECT_EQ(legend.box.height(), 2 * 4 + 15 * int(c.lines.size()));
    }

    // No room, or nothing drawn: no legend.
    const auto line = List(SpeedDay("Tarifa", "Blue", [](double) { return 15.0f; }));
    // A plot 150 wide leaves 108 pixels between the axes, less than the 157 the box needs, so its
    // rectangle must be empty.
    const GraphLayout narrow = LayoutGraph(line, QRect(0, 0, 150, 300), FixedMeasure());
    EXPECT_TRUE(LayoutLegend(narrow, line, SeriesPixels(narrow, line), FixedMeasure()).box.isEmpty());
    const auto direction = List(Series("Wind Direction", { { At(9, 0), 3 }, { At(8, 0), 4 } }));
    const GraphLayout directions = LayoutGraph(direction, QRect(0, 0, 600, 300), FixedMeasure());
    EXPECT_TRUE(LayoutLegend(directions, direction, SeriesPixels(directions, direction), FixedMeasure())
                    .box.isEmpty());
}

// The same graph is drawn once as on the screen and once as a snapshot. The legend's place is
// computed in both runs, so that the snapshot can be searched where the legend would have been.
TEST(GraphLegend, drawnOnTheScreensGraphInEachLinesColourAndStyle_neverInTheSnapshot)
{
    GuiApp gui;
    const auto list = List(SpeedDay("Tarifa", "Red", [](double) { return 15.0f; }),
        SpeedDay("Levante", "White", [](double f) { return float(10 + 5 * f); }));
    const QRect plot(0, 0, 600, 300);
    for (const bool snapshot : { false, true }) {
        SCOPED_TRACE(snapshot);
        QImage image(plot.size(), QImage::Format_RGB32);
        QPainter painter(&image);
        painter.setFont(TestFont());
        const FontTextMeasure measure(painter.fontMetrics());
        const GraphLayout layout = LayoutGraph(list, plot, measure);
        const LegendLayout legend = LayoutLegend(layout, list, SeriesPixels(layout, list), measure);
        ASSERT_FALSE(legend.box.isEmpty());
        DrawGraph(painter, plot, list, snapshot);
        painter.end();
        // The box's black border, and each row's sample line in its series' colour.
        EXPECT_EQ(image.pixelColor(legend.box.topLeft()) == Black, !snapshot);
        EXPECT_EQ(image.pixelColor(legend.box.bottomRight()) == Black, !snapshot);
        // In the order of the list, which is also the order of the rows, since both series draw
        // points.
        const QColor colours[] = { Red, White };
        for (std::size_t row = 0; row < legend.rows.size(); ++row) {
            // The middle of a row: 4 pixels of padding, the rows above it, then half a row. The
            // sample line runs along it for 24 pixels, starting 4 from the box's left edge.
            const int y = legend.box.top() + 4 + int(row) * legend.rowHeight + legend.rowHeight / 2;
            int inColour = 0;
            for (int x = legend.box.left() + 4; x < legend.box.left() + 4 + 24; ++x)
                inColour += image.pixelColor(x, y) == colours[row];
            // Both styles are solid, so on the screen all 24 pixels carry the colour. In the
            // snapshot the row must not show such a sample.
            EXPECT_EQ(inColour == 24, !snapshot) << row;
        }
    }
}

// On these days local time repeats or skips an hour, so positions must come from instants. The
// axis is 25 or 23 hours long, its labels show 1:00 twice in autumn and leave it out in spring,
// and readings remain in order.
TEST(
    GraphClockChange, dayOfAChange_spansItsHoursByInstant_labelledInLocalTime_withPointsWhereTheirInstantsAre)
{
    // Stands first, since StartOfLocalDay and LocalOfInstant below must work in London's time and
    // not in that of the computer running the test.
    const ComputerZone london("Europe/London");
    // 01:30 BST and 01:30 GMT on the autumn day, 00:30 GMT and 02:30 BST (an hour later) on the spring day.
    const struct {
        QDate day;
        int hours;
        QStringList labels;
        // Seconds on the universal clock. On both days the two are 3600 apart, although in spring
        // their local times differ by two hours and in autumn not at all.
        Instant early;
        Instant late;
    } cases[] = {
        { QDate(2026, 10, 25), 25,
            { " 0:00", " 1:00", " 1:00", " 2:00", " 3:00", " 4:00", " 5:00", " 6:00", " 7:00", " 8:00",
                " 9:00", "10:00", "11:00", "12:00", "13:00", "14:00", "15:00", "16:00", "17:00", "18:00",
                "19:00", "20:00", "21:00", "22:00", "23:00", "24:00" },
            1792888200, 1792891800 },
        { QDate(2026, 3, 29), 23,
            { " 0:00", " 2:00", " 3:00", " 4:00", " 5:00", " 6:00", " 7:00", " 8:00", " 9:00", "10:00",
                "11:00", "12:00", "13:00", "14:00", "15:00", "16:00", "17:00", "18:00", "19:00", "20:00",
                "21:00", "22:00", "23:00", "24:00" },
            1774744200, 1774747800 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.day.toString(Qt::ISODate).toStdString());
        const Instant midnight = StartOfLocalDay(c.day);
        // Makes sure that the zone is in force and that its rules give the expected length of day,
        // since the remaining checks rest on both.
        ASSERT_EQ(StartOfLocalDay(c.day.addDays(1)) - midnight, c.hours * 3600);
        // Readings every ten minutes by instant over the whole day, newest first, and the two an hour
        // apart among them.
        std::vector<GraphSeries> list;
        list.push_back(Series("Wind Speed", {}));
        // A reference into the vector, so nothing may be added to the list after this or it could
        // dangle.
        GraphSeries& series = list.front();
        // The last reading is ten minutes before the next midnight, the first at midnight, which
        // makes 150 readings for 25 hours. Both the local time and the instant are handed over,
        // because in autumn one local time stands for two instants.
        for (Instant at = midnight + c.hours * 3600 - 600; at >= midnight; at -= 600)
            series.AddPoint(LocalOfInstant(at), at, float((at - midnight) / 600 % 20));
        const GraphPeriod period { 1, DateTime(c.day.year(), c.day.month(), c.day.day()) };
        // One day shown without a period and as a period of one day must give the same axis.
        for (const GraphPeriod& p : { GraphPeriod {}, period }) {
            const GraphLayout layout = LayoutGraph(list, QRect(0, 0, 2000, 300), FixedMeasure(), {}, p);
            ASSERT_TRUE(layout.drawn);
            EXPECT_EQ(layout.hours.origin, midnight);
            EXPECT_EQ(layout.hours.step, 1);
            EXPECT_EQ(layout.hours.start, 0.0);
            EXPECT_EQ(layout.hours.span, float((c.hours * 3600 - 1) / 86400.0));
            QStringList labels;
            for (const HourTick& tick : layout.hours.ticks)
                labels << tick.label;
            EXPECT_EQ(labels, c.labels);
            EXPECT_EQ(layout.hours.ticks.front().x, layout.left);
            // The last tick lies exactly on the right axis, which whole multiples of a truncated
            // step would miss: 1958 pixels over 25 hours is not a whole number.
            EXPECT_EQ(layout.hours.ticks.back().x, layout.right);
            EXPECT_EQ(TimeColumn(layout, midnight + c.hours * 3600), layout.right);
            // An hour apart on the axis, the later to the right.
            const int hour = layout.width / c.hours;
            // An hour is 1958 / 25 = 78 pixels in autumn and 1958 / 23 = 85 in spring. Both
            // columns are truncated, so their distance may be off by one.
            EXPECT_NEAR(TimeColumn(layout, c.late) - TimeColumn(layout, c.early), hour, 1);
            const QPolygon pixels = SeriesPixels(layout, series);
            ASSERT_EQ(pixels.size(), qsizetype(series.m_points.size()));
            // Strictly falling, since the points run newest first and ten minutes are about 13
            // pixels. Placing them by local time would throw the repeated hour back over the one
            // before it.
            for (qsizetype i = 1; i < pixels.size(); ++i)
                ASSERT_LT(pixels[i].x(), pixels[i - 1].x()) << i;
        }
    }
}

// With wider steps the ticks cannot simply be equal shares of 25 hours, since they must keep
// naming round local hours. So there are as many as on a common day, and those after the change
// stand one hour further on.
TEST(GraphClockChange, widerStepOnTheAutumnDay_keepsItsTicksOnTheLocalHoursItNames)
{
    const ComputerZone london("Europe/London");
    const Instant midnight = StartOfLocalDay(QDate(2026, 10, 25));
    std::vector<GraphSeries> list;
    list.push_back(Series("Wind Speed", {}));
    for (Instant at = midnight + 25 * 3600 - 600; at >= midnight; at -= 600)
        list.front().AddPoint(LocalOfInstant(at), at, 5.0f);
    const GraphLayout layout = LayoutGraph(list, QRect(0, 0, 250, 300), FixedMeasure(), {}, {});
    // The plot is only 250 wide, leaving 208 pixels, too few for hourly labels. The step must
    // divide 24, so that the last tick is 24:00.
    ASSERT_GT(layout.hours.step, 1);
    ASSERT_EQ(24 % layout.hours.step, 0);
    ASSERT_EQ(layout.hours.ticks.size(), std::size_t(24 / layout.hours.step + 1));
    for (std::size_t i = 0; i < layout.hours.ticks.size(); ++i) {
        const int hour = int(i) * layout.hours.step;
        // Trimmed because hours with one digit are padded with a space, as in " 6:00".
        EXPECT_EQ(layout.hours.ticks[i].label.trimmed(), QStringLiteral("%1:00").arg(hour));
        // Each tick where its local hour's instant is: after the repeated hour, an hour further on.
        EXPECT_EQ(
            layout.hours.ticks[i].x, TimeColumn(layout, midnight + (hour + (hour >= 2 ? 1 : 0)) * 3600));
    }
}

// Compares whole pictures by a digest, so a single changed pixel fails the test, though without
// telling where. This also makes it depend on the font and on how Qt renders it.
TEST(GraphDraw, withoutGustsOrADirectionSeries_drawsPixelForPixelAsItAlwaysHas)
{
    GuiApp gui;
    const ComputerZone london("Europe/London");
    // Speeds and temperatures in every colour and style, and a three-day line with the night of the
    // 21st missing. Each picture's digest was taken from the drawing before gusts and directions were
    // drawn.
    const auto day = [] {
        // A function rather than a shared list: each case needs a list of its own, as a copy of
        // one would have lost its points.
        return List(Day("Wind Speed", "Blue", "Solid", 2, 24, 0),
            Day("Temperature", "Red", "Dash", -3, 17, 1), Day("Wind Speed", "White", "DashDotDot", 8, 12, 2),
            Day("Temperature", "Purple", "Dotted", 5, 6, 3));
    };
    const auto days = [] {
        // The newer stretch is at 12 knots and the older one at 7. As there are no readings from
        // 0:00 to 18:00 on the 21st, the picture also holds a broken line.
        GraphSeries series = Every(10, OnDay(21, 18, 0), OnDay(22, 16, 0), 12);
        for (const GraphPoint& p : Every(10, OnDay(20, 6, 0), OnDay(21, 0, 0), 7).m_points)
            series.AddPoint(p.time, p.value);
        return List(std::move(series), Day("Temperature", "Green", "Dot", 1, 9, 0));
    };
    struct Case {
        const char* name;
        std::vector<GraphSeries> series;
        QSize size;
        bool snapshot;
        GraphUnits units;
        GraphPeriod period;
        // The first 16 hexadecimal digits of the picture's SHA-256, which are its first 8 bytes.
        const char* digest;
    };
    const Case cases[] = {
        { "snapshot", day(), QSize(600, 300), true, {}, {}, "f32224e52c6a1132" },
        { "window with its legend", day(), QSize(900, 400), false, {}, {}, "d07e4c00a283a4c2" },
        { "km/h and F", day(), QSize(600, 300), true,
            { SpeedUnit::KilometresPerHour, TemperatureUnit::Fahrenheit }, {}, "687c3d61ce0e0541" },
        { "three days", days(), QSize(900, 300), false, {}, { 3, OnDay(22, 9, 0) }, "22206f5394c2b06e" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage image(c.size, QImage::Format_RGB32);
        image.fill(Qt::magenta);
        QPainter painter(&image);
        painter.setFont(TestFont());
        DrawGraph(painter, image.rect(), c.series, c.snapshot, c.units, c.period);
        painter.end();
        // Hashes the pixel memory as it lies. With 32 bits a pixel the rows have no padding, so
        // the digest covers only pixels.
        const QByteArray digest = QCryptographicHash::hash(
            QByteArrayView(image.constBits(), image.sizeInBytes()), QCryptographicHash::Sha256)
                                      .toHex()
                                      .left(16);
        EXPECT_EQ(digest.toStdString(), c.digest);
    }
}

// Gusts are speeds, so they share that axis and help to set its upper bound. Their line is broken
// where the series says so, also within one day, where a long interval alone does not break a
// line.
TEST(GraphDraw, gustsShareTheSpeedAxisInTheShownUnit_andTheirLineBreaksWhereAGustIsMissing)
{
    GuiApp gui;
    // No gust between 9:00 and 15:00; 3:00's gust stands alone between two observations without one.
    GraphSeries gust = Series("Wind Gust", { { At(18, 0), 30 }, { At(15, 0), 28 } }, "Green");
    // Ends the line at the 15:00 reading, so that the next point added, 9:00, starts a new one.
    gust.BreakLine();
    gust.AddPoint(At(9, 0), 20);
    gust.AddPoint(At(6, 0), 16);
    gust.BreakLine();
    gust.AddPoint(At(3, 0), 12);
    // A break after the last point must not produce an empty line: three lines are expected below,
    // not four.
    gust.BreakLine();
    const auto series
        = List(Series("Wind Speed", { { At(18, 0), 10 }, { At(3, 0), 5 } }, "Blue"), std::move(gust));

    for (const GraphUnits& units : { GraphUnits {}, GraphUnits { SpeedUnit::KilometresPerHour, {} } }) {
        SCOPED_TRACE(UnitName(units.speed).toStdString());
        const auto [image, layout] = DrawSnapshot(series, QSize(600, 300), QRect(0, 0, 600, 300), units);
        ASSERT_TRUE(layout.speed.shown);
        // The axis reaches the highest gust, 30 knots or 55.6 km/h.
        EXPECT_EQ(layout.speed.high, units.speed == SpeedUnit::Knots ? 30 : 60);
        const QPolygon pixels = SeriesPixels(layout, series[1]);
        ASSERT_EQ(pixels.size(), 5);
        // In knots the highest gust equals the bound, 30 of 30, and lies on the top row. In km/h
        // it is 55.6 of 60 and stays below it.
        EXPECT_EQ(pixels[0].y(),
            layout.bottom - int(ConvertSpeed(30, units.speed) / layout.speed.high * layout.height));
        // The five points split as two, two and one, newest first: 18:00 and 15:00, 9:00 and 6:00,
        // and 3:00 alone. The lone point is a line of its own and must still leave a green pixel.
        EXPECT_EQ(SeriesLines(layout, series[1], pixels),
            std::vector<QPolygon>({ pixels.mid(0, 2), pixels.mid(2, 2), pixels.mid(4, 1) }));

        // On the line from 6:00 to 9:00, and on the lone point; nothing joins 9:00 to 15:00.
        const int x = (pixels[2].x() + pixels[3].x()) / 2;
        // The row of the sloping line halfway between 6:00 and 9:00 is not computed; any green
        // pixel in that column will do.
        bool onLine = false;
        for (int y = layout.top; y <= layout.bottom; ++y)
            onLine = onLine || image.pixelColor(x, y) == Green;
        EXPECT_TRUE(onLine);
        EXPECT_EQ(image.pixelColor(pixels[4]), Green);
        // Keeps a little away from both ends, so that the pixels drawn for the 9:00 and 15:00
        // points themselves do not count as a connection.
        for (int column = pixels[2].x() + 2; column < pixels[1].x() - 1; ++column) {
            for (int y = layout.top; y < layout.bottom; ++y)
                ASSERT_NE(image.pixelColor(column, y), Green) << column << ',' << y;
        }
    }

    // A gust series with nothing loaded brings no speed axis.
    const auto noGusts
        = List(Series("Temperature", { { At(18, 0), 10 }, { At(6, 0), 5 } }), Series("Wind Gust", {}));
    const GraphLayout layout = LayoutGraph(noGusts, QRect(0, 0, 600, 300), FixedMeasure());
    EXPECT_FALSE(layout.speed.shown);
    EXPECT_TRUE(layout.temperature.shown);
}

// Three series of one station share their times, except that the gusts have a break where the
// 11:50 observation has none.
TEST(GraphHover, readsTheGustAndTheDirectionsDegrees_andNoGustWhereTheRecordHasNone)
{
    GraphSeries speed
        = Series("Wind Speed", { { At(12, 0), 14.2f }, { At(11, 50), 13 }, { At(11, 40), 12 } });
    GraphSeries gust = Series("Wind Gust", { { At(12, 0), 20.4f } });
    // Stands for the observation at 11:50. Gusts ten minutes before and after would be near enough
    // for a reading, but the break keeps them from being shown for a time that had no gust.
    gust.BreakLine();
    gust.AddPoint(At(11, 40), 18);
    GraphSeries direction
        = Directions({ { { At(12, 0), 11 }, 226.0f, true }, { { At(11, 50), 11 }, 225.0f } });
    // The station is set while the three still have names, before they are moved into the list.
    for (GraphSeries* s : { &speed, &gust, &direction })
        s->SetStation(QStringLiteral("Tarifa"));
    const auto list = List(std::move(speed), std::move(gust), std::move(direction));
    const DirectionNamer names = [](int id) { return id == 11 ? QStringLiteral("SW") : QString(); };
    struct Case {
        DateTime pointed;
        GraphUnits units;
        QString text;
    };
    // Degrees appear only when the record holds them: 226 is shown after the name, while the 225
    // at 11:50 merely belongs to the direction's name and is left out. The gust is converted like
    // the speed, 20.4 knots being 37.8 km/h.
    const Case cases[] = {
        { At(12, 0), {},
            u"Tue 22 Dec 2026 12:00\nTarifa Wind Speed 14.2kts\nTarifa Wind Gust 20.4kts\nTarifa Wind "
            u"Direction SW 226\u00b0"_qs },
        { At(12, 0), { SpeedUnit::KilometresPerHour, TemperatureUnit::Celsius },
            u"Tue 22 Dec 2026 12:00\nTarifa Wind Speed 26.3km/h\nTarifa Wind Gust 37.8km/h\nTarifa Wind "
            u"Direction SW 226\u00b0"_qs },
        { At(11, 50), {}, u"Tue 22 Dec 2026 11:50\nTarifa Wind Speed 13.0kts\nTarifa Wind Direction SW"_qs },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const GraphLayout shown = LayoutGraph(list, QRect(0, 0, 900, 300), FixedMeasure(), c.units);
        const std::optional<GraphHover> hover = HoverAt(shown, list, TimeColumn(shown, c.pointed), names);
        ASSERT_TRUE(hover.has_value());
        EXPECT_EQ(hover->text, c.text);
    }
}
