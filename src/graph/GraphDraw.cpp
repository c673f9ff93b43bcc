#include "GraphDraw.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <span>

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPen>
#include <QTextOption>

namespace {
constexpr std::array<int, 7> HourSteps { 1, 2, 3, 4, 6, 8, 12 };
// Over several days: hours, then one, two and seven days.
constexpr std::array<int, 9> MultiDayHourSteps { 1, 2, 3, 4, 6, 12, 24, 48, 168 };
constexpr std::array<int, 5> SpeedSteps { 1, 2, 5, 10, 20 };
constexpr std::array<int, 5> TemperatureSteps { 1, 2, 5, 10, 20 };
// Divisors of the twelve forces, so that the axis ends at force 12 whichever step fits.
constexpr std::array<int, 6> BeaufortSteps { 1, 2, 3, 4, 6, 12 };
constexpr int HighestForce = 12;
constexpr int TickLength = 4;
// The direction axis from the bottom up, a quarter of the plot's height apart.
constexpr std::array<const char*, 5> CompassLabels { "N", "E", "S", "W", "N" };
// Between the speed axis' labels and the direction axis, and right of the direction axis' labels.
constexpr int AxisGap = 3;
// A direction's dot is this many pixels square, centred on its pixel.
constexpr int DotSize = 3;
// Between the plot's edge and the empty graph's note.
constexpr int NotePadding = 8;
// The legend: between its box and the axes, inside its box, and the length of a line's sample.
constexpr int LegendInset = 4;
constexpr int LegendPadding = 4;
constexpr int LegendSample = 24;
constexpr double SecondsPerDay = 86400.0;
constexpr double MinutesPerDay = 1440.0;
constexpr double ShortestGap = 15.0 / MinutesPerDay;
constexpr double GapFactor = 2.5;
// The day marks are English whatever the user's locale, as the observations page is.
constexpr std::array<const char*, 7> WeekdayNames { "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat" };

// Indexed by PenStyle, whose values number the basic cosmetic styles in this order.
constexpr std::array<Qt::PenStyle, 5> QtPenStyles {
    Qt::SolidLine,
    Qt::DashLine,
    Qt::DotLine,
    Qt::DashDotLine,
    Qt::DashDotDotLine,
};

// Whole numbers taken from readings and pixel offsets stay within this, far beyond any plot, so that
// sums and products of them cannot overflow.
constexpr double WholeLimit = 1 << 24;

const QColor Background(0, 128, 128);
const QColor AxisColour(Qt::black);
const QColor UnknownColour(255, 0, 0);

// Truncates toward zero; a value beyond the limit is held at it and one that is not a number gives 0.
int Truncated(double value)
{
    if (std::isnan(value))
        return 0;
    return static_cast<int>(std::clamp(value, -WholeLimit, WholeLimit));
}

QDate DateOf(const DateTime& time)
{
    const DateTimeFields f = time.Fields();
    return QDate(f.year, f.month, f.day);
}

// The hour and minute of the instant's local time, the hours counted on from the midnight of day: the
// next day's 01:00 is 25.
struct DayHour {
    int hour = 0;
    int minute = 0;
};
DayHour HourOfDay(const QDate& day, Instant at)
{
    const DateTime local = LocalOfInstant(at);
    return { int(day.daysTo(DateOf(local))) * 24 + local.Hour(), local.Minute() };
}

// The instant of the hour of day counted as HourOfDay does; a skipped hour is the end of its gap, a
// repeated one its first occurrence.
Instant InstantOfHour(const QDate& day, int hour)
{
    const QDate date = day.addDays(hour / 24);
    return InstantOfLocal(DateTime(date.year(), date.month(), date.day(), hour % 24));
}

bool HourExists(const QDate& day, int hour)
{
    const QDate date = day.addDays(hour / 24);
    return TimeZoneRules::Computer().Read(DateTime(date.year(), date.month(), date.day(), hour % 24)).kind
        != LocalReading::Kind::Skipped;
}

QString HourLabel(int hour)
{
    const QString text = QString::number(hour) + QStringLiteral(":00");
    return hour < 10 ? QLatin1Char(' ') + text : text;
}

// "Tue 22".
QString DayMark(const DateTime& day)
{
    return QLatin1String(WeekdayNames[static_cast<std::size_t>(day.DayOfWeek() - 1)]) + QLatin1Char(' ')
        + QString::number(day.Day());
}

// Values of one kind: low only falls and high only rises, from bounds that any series crosses.
struct Range {
    float low = 100.0f;
    float high = -100.0f;

    void Widen(const GraphSeries& series)
    {
        if (series.m_minValue < low)
            low = series.m_minValue;
        if (series.m_maxValue > high)
            high = series.m_maxValue;
    }
};

// Days from the axis' start to the instant.
double FromStart(const HourAxisLayout& axis, Instant at)
{
    const double days = double(at - axis.origin) / SecondsPerDay;
    return axis.overDays ? days : days - axis.start;
}

// Centred on its tick, as the one-day axis has its labels.
int CentredLeft(int x, const QString& label, const TextMeasure& measure)
{
    return x - measure.Size(label).width() / 2;
}

// The hours run over the local hours of the first and the last instant, on the local day of the first.
void LayOutHours(HourAxisLayout& axis, Instant firstAt, Instant lastAt, const TextMeasure& measure,
    int textWidth, int width, int left)
{
    const QDate day = DateOf(LocalOfInstant(firstAt));
    axis.origin = StartOfLocalDay(day);
    const DayHour first = HourOfDay(day, firstAt);
    const DayHour last = HourOfDay(day, lastAt);
    Instant from = 0;
    Instant to = 0;
    int ticks = 0;
    // When no step fits, the loop ends on the largest one, which is the one to take.
    for (const int step : HourSteps) {
        axis.step = step;
        axis.startHour = first.hour / step * step;
        axis.endHour = last.hour / step * step + (last.hour % step != 0 || last.minute != 0 ? step : 0);
        axis.steps = (axis.endHour - axis.startHour) / step;
        from = InstantOfHour(day, axis.startHour);
        to = InstantOfHour(day, axis.endHour);
        ticks = int((to - from) / (3600LL * step));
        if (2LL * textWidth * (ticks + 1) < width)
            break;
    }
    axis.start = double(from - axis.origin) / SecondsPerDay;
    const double end = double(to - 1 - axis.origin) / SecondsPerDay;
    axis.span = static_cast<float>(end - axis.start);

    if (width < 0 || axis.steps <= 0 || width / axis.steps <= 0)
        return;
    if (to - from == 3600LL * (axis.endHour - axis.startHour)) {
        axis.pixelStep = width / axis.steps;
        int hour = axis.startHour;
        for (int x = left; x - left <= width; x += axis.pixelStep, hour += axis.step) {
            const QString label = HourLabel(hour);
            axis.ticks.push_back({ x, label, CentredLeft(x, label, measure) });
        }
        return;
    }
    // The clocks change within the axis: a tick at each of its local hours that the step names, placed by
    // instant, so the hours are as long as they were; the skipped hour has none, and at a step of one hour
    // the repeated hour has two.
    const long long span = to - from;
    axis.pixelStep = static_cast<int>(width * 3600LL * axis.step / span);
    const TimeZoneRules zone = TimeZoneRules::Computer();
    for (int hour = axis.startHour; hour <= axis.endHour; hour += axis.step) {
        const QDate date = day.addDays(hour / 24);
        const LocalReading reading = zone.Read(DateTime(date.year(), date.month(), date.day(), hour % 24));
        if (reading.kind == LocalReading::Kind::Skipped)
            continue;
        const QString label = HourLabel(hour);
        for (const Instant at : { reading.first, reading.second }) {
            const int x = left + static_cast<int>((at - from) * width / span);
            axis.ticks.push_back({ x, label, CentredLeft(x, label, measure) });
            if (reading.kind != LocalReading::Kind::Repeated || axis.step != 1)
                break;
        }
    }
}

// Over several days the axis spans the period exactly, from the midnight that begins its first day to a
// second before the one that ends its last, whatever the points. The step is the first whose widest label
// (an hour or a day mark) fits twice over per tick; with none, the week's. A label that would cross the
// plot's edge moves inside it, and one that would touch the label before it is left out, as is the mark
// of the day after the period, at the axis' end.
void LayOutDays(HourAxisLayout& axis, const GraphPeriod& period, const TextMeasure& measure, int width,
    int left, const QRect& plot)
{
    axis.overDays = true;
    const DateTimeFields date = period.lastDay.Fields();
    const DateTime origin = DateTime(date.year, date.month, date.day).AddDays(1 - period.days);
    const QDate firstDay = DateOf(origin);
    axis.origin = StartOfLocalDay(firstDay);
    // Seconds from the first day's midnight to the one after the last: a change of the clocks makes them
    // an hour more or less than the days' hours.
    const long long seconds = StartOfLocalDay(firstDay.addDays(period.days)) - axis.origin;
    const int hours = 24 * period.days;
    int widest = measure.Size(QStringLiteral("24:00")).width();
    for (int d = 0; d < period.days; ++d)
        widest = std::max(widest, measure.Size(DayMark(origin.AddDays(d))).width());

    for (const int step : MultiDayHourSteps) {
        axis.step = step;
        axis.steps = hours / step;
        if (2LL * widest * (axis.steps + 1) < width)
            break;
    }
    axis.startHour = 0;
    axis.endHour = hours;
    axis.start = origin.Days();
    axis.span = static_cast<float>((double(seconds) - 1) / SecondsPerDay);

    if (width < 0)
        return;
    axis.pixelStep = static_cast<int>(static_cast<long long>(width) * axis.step * 3600 / seconds);
    // Inside the frame's border.
    const int leftmost = plot.left() + 1;
    const int rightmost = plot.right();
    int shownRight = std::numeric_limits<int>::min();
    for (int hour = 0; hour <= hours; hour += axis.step) {
        if (!HourExists(firstDay, hour))
            continue;
        const long long elapsed = InstantOfHour(firstDay, hour) - axis.origin;
        const int x = left + static_cast<int>(elapsed * width / seconds);
        QString label = hour == hours ? QString()
            : hour % 24 == 0          ? DayMark(origin.AddDays(hour / 24))
                                      : HourLabel(hour % 24);
        const int labelWidth = measure.Size(label).width();
        const int labelLeft = std::max(leftmost, std::min(x - labelWidth / 2, rightmost - labelWidth));
        if (labelLeft <= shownRight || labelLeft + labelWidth > rightmost)
            label.clear();
        else if (!label.isEmpty())
            shownRight = labelLeft + labelWidth;
        axis.ticks.push_back({ x, label, labelLeft });
    }
}

// A polyline with each run of points in one column cut down to its lowest and highest, in their order.
QPolygon ReducedToColumns(const QPolygon& line)
{
    QPolygon reduced;
    qsizetype runStart = 0;
    while (runStart < line.size()) {
        qsizetype low = runStart;
        qsizetype high = runStart;
        qsizetype end = runStart + 1;
        for (; end < line.size() && line[end].x() == line[runStart].x(); ++end) {
            if (line[end].y() > line[low].y())
                low = end;
            if (line[end].y() < line[high].y())
                high = end;
        }
        reduced.append(line[std::min(low, high)]);
        if (low != high)
            reduced.append(line[std::max(low, high)]);
        runStart = end;
    }
    return reduced;
}

// low and high are in the axis' unit.
void LayOutValues(ValueAxisLayout& axis, std::span<const int> steps, double low, double high, int textHeight,
    int height, int bottom, int top)
{
    for (const int step : steps) {
        axis.step = step;
        axis.low = Truncated(std::floor(low / step) * step);
        axis.high = Truncated(std::ceil(high / step) * step);
        if (2LL * textHeight * ((axis.high - axis.low) / step + 1) < height)
            break;
    }
    if (axis.low == 0 && axis.high == 0)
        axis.high = 1;

    const int count = (axis.high - axis.low) / axis.step;
    if (height < -1 || count <= 0 || height / count <= 0)
        return;
    axis.pixelStep = height / count;
    int value = axis.low;
    for (int y = bottom; y >= top - 1; y -= axis.pixelStep, value += axis.step)
        axis.ticks.push_back({ y, value });
}

int WidestLabel(const ValueAxisLayout& axis, const TextMeasure& measure)
{
    int width = 0;
    for (const ValueTick& tick : axis.ticks)
        width = std::max(width, measure.Size(QString::number(tick.value)).width());
    return width;
}

// A series' value in the unit its axis shows.
double ShownValue(const GraphUnits& units, ReadingKind kind, double value)
{
    return kind == ReadingWindSpeed || kind == ReadingWindGust ? ConvertSpeed(value, units.speed)
                                                               : ConvertTemperature(value, units.temperature);
}

// The compass ticks, where their labels fit a quarter of the height apart.
void LayOutDirections(DirectionAxisLayout& axis, int textHeight, int height, int bottom)
{
    if (height / 4 < textHeight)
        return;
    for (std::size_t k = 0; k < CompassLabels.size(); ++k)
        axis.ticks.push_back(
            { bottom - Truncated(double(k) * height / 4.0), QString::fromLatin1(CompassLabels[k]) });
}

int WidestCompassLabel(const TextMeasure& measure)
{
    int width = 0;
    for (const char* label : CompassLabels)
        width = std::max(width, measure.Size(QString::fromLatin1(label)).width());
    return width;
}

// A direction's row: north at the bottom, clockwise upward.
int DirectionRow(const GraphLayout& layout, float degrees)
{
    return layout.bottom - Truncated(std::clamp(double(degrees), 0.0, 360.0) / 360.0 * layout.height);
}

// "Beaufort" is wider than the margin that half the title must fit in.
QString SpeedAxisTitle(SpeedUnit unit)
{
    return unit == SpeedUnit::Beaufort ? QStringLiteral("Bft") : UnitName(unit);
}

QString LegendText(const GraphSeries& series)
{
    return series.m_station + QLatin1Char(' ') + series.m_reading;
}

QColor LineColour(const QString& name)
{
    for (const ColourRow& row : ColourTable) {
        if (name == QLatin1String(row.name))
            return QColor(row.colour.red, row.colour.green, row.colour.blue);
    }
    return UnknownColour;
}

Qt::PenStyle LineStyle(const QString& name)
{
    for (const PenStyleRow& row : PenStyleTable) {
        if (name == QLatin1String(row.name))
            return QtPenStyles[static_cast<std::size_t>(row.style)];
    }
    return Qt::SolidLine;
}

// A line leaves out its end pixel, so that a tick of 4 pixels ends where its label's cell begins.
QPen CosmeticPen(const QColor& colour, Qt::PenStyle style)
{
    return QPen(colour, 0, style, Qt::FlatCap);
}

QFont DrawingFont(QFont font, bool snapshot)
{
    if (snapshot)
        font.setStyleStrategy(
            QFont::StyleStrategy((font.styleStrategy() & ~QFont::PreferAntialias) | QFont::NoAntialias));
    return font;
}

enum class Align { Left, Centre, Right };
enum class Anchor { Top, Baseline };

// Black text in an opaque white cell of the measured size, drawn with the current pen and font.
class TextPainter {
public:
    TextPainter(QPainter& painter, const TextMeasure& measure)
        : m_painter(painter)
        , m_measure(measure)
        , m_ascent(painter.fontMetrics().ascent())
    { }

    void Draw(const QString& text, int x, int y, Align align, Anchor anchor) const
    {
        const QSize size = m_measure.Size(text);
        const int left = align == Align::Left ? x
            : align == Align::Centre          ? x - size.width() / 2
                                              : x - size.width();
        const int top = anchor == Anchor::Top ? y : y - m_ascent;
        m_painter.fillRect(QRect(QPoint(left, top), size), Qt::white);
        m_painter.drawText(left, top + m_ascent, text);
    }

private:
    QPainter& m_painter;
    const TextMeasure& m_measure;
    int m_ascent;
};

void DrawAxes(QPainter& painter, const GraphLayout& layout, const TextPainter& text, int plotTop)
{
    painter.setPen(CosmeticPen(AxisColour, Qt::SolidLine));
    painter.drawLine(layout.left, layout.bottom, layout.right, layout.bottom);
    if (layout.speed.shown) {
        painter.drawLine(layout.right, layout.top, layout.right, layout.bottom);
        text.Draw(layout.speed.title, layout.right, plotTop, Align::Centre, Anchor::Top);
    }
    if (layout.temperature.shown) {
        painter.drawLine(layout.left, layout.top, layout.left, layout.bottom);
        text.Draw(layout.temperature.title, layout.left, plotTop, Align::Centre, Anchor::Top);
    }
    for (const HourTick& tick : layout.hours.ticks) {
        painter.drawLine(tick.x, layout.bottom, tick.x, layout.bottom + TickLength);
        if (!tick.label.isEmpty())
            text.Draw(tick.label, tick.labelLeft, layout.bottom + TickLength, Align::Left, Anchor::Top);
    }
    for (const ValueTick& tick : layout.speed.ticks) {
        painter.drawLine(layout.right, tick.y, layout.right + TickLength, tick.y);
        text.Draw(QString::number(tick.value), layout.right + TickLength, tick.y + 4, Align::Left,
            Anchor::Baseline);
    }
    for (const ValueTick& tick : layout.temperature.ticks) {
        painter.drawLine(layout.left, tick.y, layout.left - TickLength, tick.y);
        text.Draw(QString::number(tick.value), layout.left - 5, tick.y + 4, Align::Right, Anchor::Baseline);
    }
    if (layout.direction.shown)
        painter.drawLine(layout.direction.x, layout.top, layout.direction.x, layout.bottom);
    for (const DirectionTick& tick : layout.direction.ticks) {
        painter.drawLine(layout.direction.x, tick.y, layout.direction.x + TickLength, tick.y);
        text.Draw(tick.label, layout.direction.x + TickLength, tick.y + 4, Align::Left, Anchor::Baseline);
    }
}

// A direction's observations as dots, each pixel once.
void DrawDots(QPainter& painter, const QPolygon& pixels, const QColor& colour)
{
    QPoint last(std::numeric_limits<int>::min(), 0);
    for (const QPoint& pixel : pixels) {
        if (pixel == last)
            continue;
        painter.fillRect(QRect(pixel.x() - DotSize / 2, pixel.y() - DotSize / 2, DotSize, DotSize), colour);
        last = pixel;
    }
}

// One polyline per series keeps a dash pattern running on across its points.
void DrawLines(QPainter& painter, const GraphLayout& layout, const std::vector<GraphSeries>& series,
    const std::vector<QPolygon>& pixels)
{
    for (std::size_t i = 0; i < series.size(); ++i) {
        const GraphSeries& s = series[i];
        if (s.m_kind == ReadingWindDirection) {
            DrawDots(painter, pixels[i], LineColour(s.m_colour));
            continue;
        }
        const std::vector<QPolygon> lines = SeriesLines(layout, s, pixels[i]);
        if (lines.empty())
            continue;
        painter.setPen(CosmeticPen(LineColour(s.m_colour), LineStyle(s.m_style)));
        for (const QPolygon& line : lines) {
            // A gust reported alone between observations without one shows as its point.
            if (line.size() == 1 && s.m_kind == ReadingWindGust)
                painter.drawPoint(line.front());
            else
                painter.drawPolyline(line);
        }
    }
}
// A row's text: in the line's colour, ringed in black or white, whichever stands out from that colour,
// so that it reads on the plot's teal whatever the colour.
void DrawRingedText(QPainter& painter, const QString& text, int x, int baseline, const QColor& colour)
{
    painter.setPen(qGray(colour.rgb()) >= 128 ? Qt::black : Qt::white);
    for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) {
            if (dx != 0 || dy != 0)
                painter.drawText(x + dx, baseline + dy, text);
        }
    }
    painter.setPen(colour);
    painter.drawText(x, baseline, text);
}

void DrawLegend(QPainter& painter, const LegendLayout& legend, const std::vector<GraphSeries>& series)
{
    if (legend.box.isEmpty())
        return;
    painter.fillRect(legend.box, Background);
    painter.setPen(CosmeticPen(AxisColour, Qt::SolidLine));
    painter.drawRect(legend.box.adjusted(0, 0, -1, -1));
    const int ascent = painter.fontMetrics().ascent();
    int top = legend.box.top() + LegendPadding;
    for (const std::size_t index : legend.rows) {
        const GraphSeries& s = series[index];
        const QColor colour = LineColour(s.m_colour);
        const int x = legend.box.left() + LegendPadding;
        const int middle = top + legend.rowHeight / 2;
        if (s.m_kind == ReadingWindDirection) {
            QPolygon dots;
            for (int dot = DotSize / 2; dot < LegendSample; dot += LegendSample / 3)
                dots << QPoint(x + dot, middle);
            DrawDots(painter, dots, colour);
        } else {
            painter.setPen(CosmeticPen(colour, LineStyle(s.m_style)));
            painter.drawLine(x, middle, x + LegendSample, middle);
        }
        DrawRingedText(painter, LegendText(s), x + LegendSample + LegendPadding, top + 1 + ascent, colour);
        top += legend.rowHeight;
    }
}
} // namespace

QSize FontTextMeasure::Size(const QString& text) const
{
    return { m_metrics.horizontalAdvance(text), m_metrics.height() };
}

GraphLayout LayoutGraph(const std::vector<GraphSeries>& series, const QRect& plot, const TextMeasure& measure,
    const GraphUnits& units, const GraphPeriod& period)
{
    GraphLayout layout;
    std::optional<Instant> first;
    std::optional<Instant> last;
    Range speeds;
    Range temperatures;
    for (const GraphSeries& s : series) {
        if (s.m_firstTime.IsValid() && (!first || s.m_firstAt < *first))
            first = s.m_firstAt;
        if (s.m_lastTime.IsValid() && (!last || s.m_lastAt > *last))
            last = s.m_lastAt;
        if (s.m_kind == ReadingWindSpeed) {
            layout.speed.shown = true;
            speeds.Widen(s);
        } else if (s.m_kind == ReadingWindGust && !s.m_points.empty()) {
            // Gusts share the speed axis; a gust series with nothing to draw brings no axis of its own.
            layout.speed.shown = true;
            speeds.Widen(s);
        } else if (s.m_kind == ReadingWindDirection) {
            layout.direction.shown = true;
        } else if (s.m_kind == ReadingTemperature) {
            layout.temperature.shown = true;
            temperatures.Widen(s);
        }
    }
    if (!first || !last || *first == *last)
        return {};
    layout.drawn = true;
    layout.units = units;
    layout.speed.title = SpeedAxisTitle(units.speed);
    layout.temperature.title = UnitName(units.temperature);

    const QSize hourText = measure.Size(QStringLiteral("24:00"));
    layout.band = 3 * hourText.height() / 2 + 1;
    layout.height = plot.height() - hourText.height() - layout.band - 5;
    layout.top = plot.y() + layout.band;
    layout.bottom = layout.top + layout.height;

    // The bounds are searched in the stored unit and then converted, which keeps their order.
    if (layout.speed.shown && units.speed == SpeedUnit::Beaufort) {
        LayOutValues(layout.speed, BeaufortSteps, 0, HighestForce, hourText.height(), layout.height,
            layout.bottom, layout.top);
        // Too short for the labels of forces 0 and 12 apart: none rather than one over the other.
        if (layout.speed.pixelStep < hourText.height()) {
            layout.speed.ticks.clear();
            layout.speed.pixelStep = 0;
        }
    } else if (layout.speed.shown)
        LayOutValues(layout.speed, SpeedSteps, ConvertSpeed(speeds.low, units.speed),
            ConvertSpeed(speeds.high, units.speed), hourText.height(), layout.height, layout.bottom,
            layout.top);
    if (layout.temperature.shown)
        LayOutValues(layout.temperature, TemperatureSteps,
            ConvertTemperature(temperatures.low, units.temperature),
            ConvertTemperature(temperatures.high, units.temperature), hourText.height(), layout.height,
            layout.bottom, layout.top);

    // Labels in km/h, mph or F reach three digits at speeds and temperatures that knots and C show in
    // two, so an axis in such a unit widens the margins to its widest label.
    int labelWidth = measure.Size(QStringLiteral("30")).width();
    if (units.speed != SpeedUnit::Knots)
        labelWidth = std::max(labelWidth, WidestLabel(layout.speed, measure));
    if (units.temperature != TemperatureUnit::Celsius)
        labelWidth = std::max(labelWidth, WidestLabel(layout.temperature, measure));
    layout.margin = labelWidth + 7;
    layout.rightMargin = layout.margin;
    // The direction axis lies beyond the speed axis' labels, or in the speed axis' place without it.
    const int compassRoom = TickLength + WidestCompassLabel(measure) + AxisGap;
    if (layout.direction.shown)
        layout.rightMargin
            = layout.speed.shown ? layout.margin + compassRoom : std::max(layout.margin, compassRoom);
    layout.width = plot.width() - layout.margin - layout.rightMargin;
    layout.left = plot.x() + layout.margin;
    layout.right = layout.left + layout.width;
    if (layout.direction.shown) {
        layout.direction.x = layout.speed.shown ? layout.right + layout.margin : layout.right;
        LayOutDirections(layout.direction, hourText.height(), layout.height, layout.bottom);
    }
    if (period.days > 1)
        LayOutDays(layout.hours, period, measure, layout.width, layout.left, plot);
    else
        LayOutHours(layout.hours, *first, *last, measure, hourText.width(), layout.width, layout.left);
    return layout;
}

double AxisTime(const HourAxisLayout& axis, Instant at)
{
    const double days = double(at - axis.origin) / SecondsPerDay;
    return axis.overDays ? axis.start + days : days;
}

double AxisTime(const HourAxisLayout& axis, const DateTime& time)
{
    return AxisTime(axis, InstantOfLocal(time));
}

int TimeColumn(const GraphLayout& layout, Instant at)
{
    const double span = layout.hours.span;
    return layout.left + (span > 0 ? Truncated(FromStart(layout.hours, at) / span * layout.width) : 0);
}

int TimeColumn(const GraphLayout& layout, const DateTime& time)
{
    return TimeColumn(layout, InstantOfLocal(time));
}

QPolygon SeriesPixels(const GraphLayout& layout, const GraphSeries& series)
{
    const ValueAxisLayout* axis = series.m_kind == ReadingWindSpeed || series.m_kind == ReadingWindGust
        ? &layout.speed
        : series.m_kind == ReadingTemperature ? &layout.temperature
                                              : nullptr;
    QPolygon pixels;
    const bool direction = series.m_kind == ReadingWindDirection;
    if (!layout.drawn || (!axis && !direction))
        return pixels;
    pixels.reserve(static_cast<qsizetype>(series.m_points.size()));
    const double span = layout.hours.span;
    if (direction) {
        for (const GraphPoint& point : series.m_points) {
            const float degrees = point.degrees;
            if (std::isnan(degrees))
                continue;
            const int fromLeft
                = span > 0 ? Truncated(FromStart(layout.hours, point.at) / span * layout.width) : 0;
            pixels.append(QPoint(layout.left + fromLeft, DirectionRow(layout, degrees)));
        }
        return pixels;
    }
    const int range = axis->high - axis->low;
    for (const GraphPoint& point : series.m_points) {
        const int fromLeft
            = span > 0 ? Truncated(FromStart(layout.hours, point.at) / span * layout.width) : 0;
        const double value = ShownValue(layout.units, series.m_kind, point.value);
        const int fromBottom = range > 0 ? Truncated((value - axis->low) / range * layout.height) : 0;
        pixels.append(QPoint(layout.left + fromLeft, layout.bottom - fromBottom));
    }
    return pixels;
}

std::vector<QPolygon> SeriesPixels(const GraphLayout& layout, const std::vector<GraphSeries>& series)
{
    std::vector<QPolygon> pixels;
    pixels.reserve(series.size());
    for (const GraphSeries& s : series)
        pixels.push_back(SeriesPixels(layout, s));
    return pixels;
}

double MedianInterval(const GraphSeries& series)
{
    const std::vector<GraphPoint>& points = series.m_points;
    if (points.size() < 2)
        return 0.0;
    std::vector<double> intervals;
    intervals.reserve(points.size() - 1);
    for (std::size_t i = 1; i < points.size(); ++i)
        intervals.push_back(std::abs(double(points[i - 1].at - points[i].at)) / SecondsPerDay);
    const auto middle = intervals.begin() + static_cast<std::ptrdiff_t>(intervals.size() / 2);
    std::nth_element(intervals.begin(), middle, intervals.end());
    return *middle;
}

bool IsGap(double interval, double median)
{
    // Times held in days miss whole minutes by a hair, so exactly 15 minutes still counts.
    return interval > GapFactor * median && interval >= ShortestGap - 1e-8;
}

std::vector<QPolygon> SeriesLines(
    const GraphLayout& layout, const GraphSeries& series, const QPolygon& pixels)
{
    if (pixels.isEmpty())
        return {};
    if (!layout.hours.overDays
        && std::ranges::all_of(series.m_points, [](const GraphPoint& point) { return point.joined; }))
        return { pixels };
    const bool reduce = layout.hours.overDays && pixels.size() > layout.width;
    const double median = layout.hours.overDays ? MedianInterval(series) : 0.0;
    std::vector<QPolygon> lines;
    qsizetype begin = 0;
    const auto close = [&](qsizetype end) {
        const QPolygon line = pixels.mid(begin, end - begin);
        lines.push_back(reduce ? ReducedToColumns(line) : line);
        begin = end;
    };
    for (qsizetype i = 1; i < pixels.size(); ++i) {
        const auto index = static_cast<std::size_t>(i);
        if (!series.m_points[index].joined
            || (layout.hours.overDays
                && IsGap(std::abs(double(series.m_points[index - 1].at - series.m_points[index].at))
                        / SecondsPerDay,
                    median)))
            close(i);
    }
    close(pixels.size());
    return lines;
}

void DrawGraph(QPainter& painter, const QRect& plot, const std::vector<GraphSeries>& series, bool snapshot,
    const GraphUnits& units, const GraphPeriod& period)
{
    const FontTextMeasure measure(QFontMetrics(DrawingFont(painter.font(), snapshot), painter.device()));
    DrawGraph(painter, plot, series, snapshot, measure, units, period);
}

void DrawGraph(QPainter& painter, const QRect& plot, const std::vector<GraphSeries>& series, bool snapshot,
    const TextMeasure& measure, const GraphUnits& units, const GraphPeriod& period)
{
    painter.save();
    if (snapshot) {
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setRenderHint(QPainter::TextAntialiasing, false);
        painter.setFont(DrawingFont(painter.font(), true));
    }
    painter.fillRect(plot, Background);
    const GraphLayout layout = LayoutGraph(series, plot, measure, units, period);
    if (layout.drawn) {
        DrawAxes(painter, layout, TextPainter(painter, measure), plot.y());
        const std::vector<QPolygon> pixels = SeriesPixels(layout, series);
        DrawLines(painter, layout, series, pixels);
        if (!snapshot)
            DrawLegend(painter, LayoutLegend(layout, series, pixels, measure), series);
    }
    painter.restore();
}

LegendLayout LayoutLegend(const GraphLayout& layout, const std::vector<GraphSeries>& series,
    const std::vector<QPolygon>& pixels, const TextMeasure& measure)
{
    LegendLayout legend;
    int textWidth = 0;
    for (std::size_t i = 0; i < series.size(); ++i) {
        if (pixels[i].isEmpty())
            continue;
        legend.rows.push_back(i);
        const QSize text = measure.Size(LegendText(series[i]));
        textWidth = std::max(textWidth, text.width());
        // A ring of one pixel above and below the text.
        legend.rowHeight = std::max(legend.rowHeight, text.height() + 2);
    }
    const QSize size(3 * LegendPadding + LegendSample + textWidth + 2,
        2 * LegendPadding + legend.rowHeight * int(legend.rows.size()));
    const QRect inside = QRect(QPoint(layout.left, layout.top), QPoint(layout.right, layout.bottom))
                             .adjusted(LegendInset, LegendInset, -LegendInset, -LegendInset);
    if (legend.rows.empty() || size.width() > inside.width() || size.height() > inside.height())
        return {};
    const QRect corners[] = {
        QRect(QPoint(inside.right() - size.width() + 1, inside.top()), size),
        QRect(inside.topLeft(), size),
        QRect(QPoint(inside.left(), inside.bottom() - size.height() + 1), size),
        QRect(QPoint(inside.right() - size.width() + 1, inside.bottom() - size.height() + 1), size),
    };
    qsizetype fewest = std::numeric_limits<qsizetype>::max();
    for (const QRect& corner : corners) {
        qsizetype covered = 0;
        for (const QPolygon& line : pixels)
            covered += std::ranges::count_if(line, [&corner](const QPoint& p) { return corner.contains(p); });
        if (covered < fewest) {
            fewest = covered;
            legend.box = corner;
        }
    }
    return legend;
}

void DrawNoSeriesNote(QPainter& painter, const QRect& plot)
{
    painter.save();
    painter.setClipRect(plot);
    painter.setPen(AxisColour);
    // Lines break between words; a word wider than a narrow pane breaks inside itself rather than
    // running out of it.
    QTextOption layout(Qt::AlignCenter);
    layout.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    painter.drawText(QRectF(plot.adjusted(NotePadding, NotePadding, -NotePadding, -NotePadding)),
        QStringLiteral("No series yet: choose Series... to graph a station's readings."), layout);
    painter.restore();
}
