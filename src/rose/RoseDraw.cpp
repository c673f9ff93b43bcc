/*
 * Paints a counted wind rose with QPainter, whatever the device behind it. DrawWindRose sets the
 * title across the top, the legend at the right and the rose in what is left, then takes the ring
 * step and one scale, pixels per percent, from the longest sector. Rings, wedges and ring labels
 * all use that scale, so a wedge can be read against the rings. The rose is painted from back to
 * front: grid, wedges, calm circle, ring labels, direction names. Angles are azimuths, clockwise
 * from north, until At and Wedge turn them into the painter's coordinates.
 */
#include "RoseDraw.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QRectF>

#include "analysis/WindRose.h"

namespace {
// Middle lightness and clear hue steps, so that neither a white nor a black background washes one out.
constexpr std::array<QRgb, CWindRose::BandCount> kBandColours
    = { 0x4a9fe0, 0x2fb36b, 0xd8c12a, 0xf08a24, 0xdc3f36, 0xa24cc8 };
// Ring steps in percent, the first that gives at most five rings.
constexpr double kRingSteps[] = { 1, 2, 5, 10, 20, 25, 50 };
// Bounds the choice of step: a longest sector of 18 percent needs 18 rings at step 1 and 9 at step
// 2, but only 4 at step 5.
constexpr int kMaxRings = 5;
// Each sector's wedge leaves a gap to its neighbours, in degrees.
constexpr double kWedgeDegrees = 18.0;

// A share with one decimal, so that the legend's column lines up; a ring's step is whole.
QString PercentText(double percent, int decimals = 1)
{
    return QString::number(percent, 'f', decimals) + u'%';
}

QString CountText(long long count)
{
    return QString::number(count);
}

// A point at radius from centre, azimuth degrees clockwise from north.
QPointF At(const QPointF& centre, double radius, double azimuth)
{
    const double radians = azimuth * std::numbers::pi / 180.0;
    // The painter's y grows downward, so the cosine is negated: azimuth 0 gives (0, -radius),
    // straight up, and azimuth 90 gives (radius, 0), to the right.
    return centre + QPointF(radius * std::sin(radians), -radius * std::cos(radians));
}

// The ring between two radii over a span of azimuths.
QPainterPath Wedge(const QPointF& centre, double inner, double outer, double azimuth, double span)
{
    // Qt describes an arc by the box of its whole circle, so each radius needs a square around the
    // centre.
    const QRectF outerBox(centre.x() - outer, centre.y() - outer, 2 * outer, 2 * outer);
    const QRectF innerBox(centre.x() - inner, centre.y() - inner, 2 * inner, 2 * inner);
    // QPainterPath's angles count anticlockwise from three o'clock.
    const double start = 90.0 - (azimuth - span / 2);
    // For azimuth 90 and span 18, start is 90 - 81 = 9 and the outer arc runs clockwise to -9,
    // centred on three o'clock, which is east. The second arcTo adds the straight edge to the
    // inner arc and sweeps back the other way; closing the path draws the last edge. Sweeping both
    // arcs the same way would cross the edges.
    QPainterPath path;
    path.arcMoveTo(outerBox, start);
    path.arcTo(outerBox, start, -span);
    path.arcTo(innerBox, start - span, span);
    path.closeSubpath();
    return path;
}

// Gap i lies between sector i and the next one, and its reach is the larger total of the two. The
// search takes the gap with the smallest reach and returns the azimuth of its middle.
double LabelGapAzimuth(const CWindRose& rose)
{
    constexpr int kFirstGap = 5; // between ESE and SE
    int best = kFirstGap;
    long long bestReach = -1;
    for (int i = 0; i < CWindRose::SectorCount; ++i) {
        // The search starts at the preferred gap and wraps round past the last sector, so that
        // each gap is looked at once.
        const int gap = (kFirstGap + i) % CWindRose::SectorCount;
        const long long reach
            = std::max(rose.SectorTotal(gap), rose.SectorTotal((gap + 1) % CWindRose::SectorCount));
        // Strictly less, so that among equal gaps the first one met stays; a rose without any
        // directed observation therefore keeps ESE and SE.
        if (bestReach < 0 || reach < bestReach) {
            best = gap;
            bestReach = reach;
        }
    }
    // A sector is 22.5 degrees wide and centred on its multiple, so half a sector more is the
    // boundary: gap 5 gives 112.5 + 11.25 = 123.75 degrees.
    return best * 22.5 + 11.25;
}

// Measures with the painter's current font, so the caller sets the font first. The box behind the
// text is partly transparent, which keeps the text readable without hiding the wedge or ring under
// it.
void DrawLabel(QPainter& painter, const QPointF& centre, const QString& text, const QPalette& palette)
{
    const QFontMetricsF metrics(painter.font());
    QRectF box(0, 0, metrics.horizontalAdvance(text) + 4, metrics.height());
    box.moveCenter(centre);
    QColor back = palette.color(QPalette::Base);
    back.setAlpha(200);
    painter.fillRect(box, back);
    painter.setPen(palette.color(QPalette::Text));
    painter.drawText(box, Qt::AlignCenter, text);
}

void DrawLegend(QPainter& painter, const QRectF& area, const CWindRose& rose, const QPalette& palette)
{
    const QFontMetricsF metrics(painter.font());
    const double line = metrics.height() * 1.5;
    const double swatch = metrics.height();
    double rowTop = area.top();
    // Draws one line and moves rowTop down for the next, so the order of calls is the order on the
    // page. Without a colour no swatch is drawn, but the text keeps its indent and the names stay
    // in one column.
    const auto row = [&](const QString& name, const QString& value, const QColor* colour) {
        if (colour) {
            painter.fillRect(QRectF(area.left(), rowTop + (line - swatch) / 2, swatch, swatch), *colour);
            painter.setPen(palette.color(QPalette::Text));
            painter.drawRect(QRectF(area.left(), rowTop + (line - swatch) / 2, swatch, swatch));
        }
        const QRectF text(area.left() + swatch * 1.5, rowTop, area.width() - swatch * 1.5, line);
        painter.setPen(palette.color(QPalette::Text));
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, name);
        painter.drawText(text, Qt::AlignRight | Qt::AlignVCenter, value);
        rowTop += line;
    };
    // A band's share is summed over the sectors here; Calm and Variable have rows of their own
    // below.
    for (int band = 0; band < CWindRose::BandCount; ++band) {
        long long count = 0;
        for (int sector = 0; sector < CWindRose::SectorCount; ++sector)
            count += rose.Count(sector, band);
        const QColor colour = RoseBandColour(band);
        row(CWindRose::BandName(band), PercentText(rose.Percent(count)), &colour);
    }
    rowTop += line / 3;
    // The calm swatch has the background's colour inside an outline, like the circle in the middle
    // of the rose.
    const QColor calm = palette.color(QPalette::Base);
    row(QStringLiteral("Calm"), PercentText(rose.Percent(rose.Calm())), &calm);
    row(QStringLiteral("Variable"), PercentText(rose.Percent(rose.Variable())), nullptr);
    row(QStringLiteral("Missing"), CountText(rose.Missing()), nullptr);
    row(QStringLiteral("Total"), CountText(rose.Total()), nullptr);
}
} // namespace

// The band must be from 0 to BandCount - 1, as it indexes the table directly.
QColor RoseBandColour(int band)
{
    return QColor(kBandColours[static_cast<std::size_t>(band)]);
}

void DrawWindRose(QPainter& painter, const QRectF& area, const CWindRose& rose, const QString& title,
    const QPalette& palette)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(area, palette.color(QPalette::Base));
    QFont font = painter.font();
    // The text grows with the shorter side, within 9 to 16 pixels: a side of 600 gives 13, one of
    // 800 gives 17 and is held at 16.
    font.setPixelSize(std::clamp(static_cast<int>(std::min(area.width(), area.height()) / 45), 9, 16));
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const double margin = metrics.height();

    QFont titleFont = font;
    titleFont.setBold(true);
    titleFont.setPixelSize(font.pixelSize() * 5 / 4);
    painter.setFont(titleFont);
    const QRectF titleBox(area.left() + margin, area.top() + margin / 2, area.width() - 2 * margin,
        QFontMetricsF(titleFont).height() * 1.5);
    painter.setPen(palette.color(QPalette::Text));
    painter.drawText(titleBox, Qt::AlignCenter,
        QFontMetricsF(titleFont).elidedText(title, Qt::ElideRight, titleBox.width()));
    painter.setFont(font);

    // Wide enough for its sample text, plus three line heights, half of which the swatch and its
    // indent take up.
    const double legendWidth
        = metrics.horizontalAdvance(QStringLiteral("Variable 100.0%")) + metrics.height() * 3;
    // The three margins are the one at the left, the one between rose and legend, and the one at
    // the right.
    const QRectF roseArea(area.left() + margin, titleBox.bottom() + margin / 2,
        area.width() - legendWidth - 3 * margin, area.bottom() - titleBox.bottom() - 1.5 * margin);
    DrawLegend(painter,
        QRectF(roseArea.right() + margin, roseArea.top() + margin, legendWidth, roseArea.height()), rose,
        palette);

    // Room around the rose for the direction names.
    const double outer
        = std::max(10.0, std::min(roseArea.width(), roseArea.height()) / 2 - metrics.height() * 1.6);
    const QPointF centre = roseArea.center();
    // The radius is at least 10 pixels even in a tiny area, so some length always remains between
    // the calm circle and the rim, and the scale stays positive.
    const double calmRadius = outer * 0.12;

    // The longest whole sector, not the longest band, decides the scale, as the bands are stacked.
    double largest = 0;
    for (int sector = 0; sector < CWindRose::SectorCount; ++sector)
        largest = std::max(largest, rose.Percent(rose.SectorTotal(sector)));
    double step = kRingSteps[std::size(kRingSteps) - 1];
    for (double candidate : kRingSteps) {
        if (largest <= candidate * kMaxRings) {
            step = candidate;
            break;
        }
    }
    // The small subtraction keeps a rounding error from adding an empty ring when the share is a
    // whole number of steps. At least one ring is drawn, since none would make the next line
    // divide by zero for a rose without directed observations.
    const int rings = std::max(1, static_cast<int>(std::ceil(largest / step - 1e-9)));
    // Puts the last ring on the rim. With 18 percent, step 5 and 4 rings, the length between calm
    // circle and rim stands for 20 percent.
    const double scale = (outer - calmRadius) / (rings * step);

    // Rings and spokes under the wedges.
    QPen grid(palette.color(QPalette::Mid), 1, Qt::DashLine);
    painter.setPen(grid);
    painter.setBrush(Qt::NoBrush);
    for (int ring = 1; ring <= rings; ++ring) {
        const double radius = calmRadius + ring * step * scale;
        painter.drawEllipse(centre, radius, radius);
    }
    // Every second sector gets a spoke, which makes eight, 45 degrees apart.
    for (int sector = 0; sector < CWindRose::SectorCount; sector += 2)
        painter.drawLine(At(centre, calmRadius, sector * 22.5), At(centre, outer, sector * 22.5));

    // An outline in the background's colour separates the stacked bands from each other.
    painter.setPen(QPen(palette.color(QPalette::Base), 1));
    for (int sector = 0; sector < CWindRose::SectorCount; ++sector) {
        double inner = calmRadius;
        for (int band = 0; band < CWindRose::BandCount; ++band) {
            const long long count = rose.Count(sector, band);
            if (count == 0)
                continue;
            // Each band starts where the one before ended: bands of 4 and 6 percent span 0 to 4
            // and 4 to 10 on the ring scale.
            const double outerBand = inner + rose.Percent(count) * scale;
            painter.setBrush(RoseBandColour(band));
            painter.drawPath(Wedge(centre, inner, outerBand, sector * 22.5, kWedgeDegrees));
            inner = outerBand;
        }
    }

    // Calm in the middle, with its share.
    painter.setPen(QPen(palette.color(QPalette::Text), 1));
    // The circle has a fixed size and does not grow with the share, which only the number tells.
    // It comes after the wedges, so it covers their inner edges.
    painter.setBrush(palette.color(QPalette::Base));
    painter.drawEllipse(centre, calmRadius, calmRadius);
    painter.drawText(QRectF(centre.x() - calmRadius, centre.y() - calmRadius, 2 * calmRadius, 2 * calmRadius),
        Qt::AlignCenter, PercentText(rose.Percent(rose.Calm())));

    // Ring labels along the gap between two sectors, where no wedge sits: the gap whose neighbours reach
    // least far, so that the labels' boxes cover as little of the wedges as they can; ESE and SE first.
    const double labelAzimuth = LabelGapAzimuth(rose);
    for (int ring = 1; ring <= rings; ++ring)
        DrawLabel(painter, At(centre, calmRadius + ring * step * scale, labelAzimuth),
            PercentText(ring * step, 0), palette);

    QFont bold = font;
    bold.setBold(true);
    for (int sector = 0; sector < CWindRose::SectorCount; ++sector) {
        // Every fourth sector, N, E, S and W, is set in bold.
        painter.setFont(sector % 4 == 0 ? bold : font);
        painter.setPen(palette.color(QPalette::Text));
        // The name's centre lies 0.9 line heights outside the rim, within the 1.6 kept free around
        // it.
        const QPointF place = At(centre, outer + metrics.height() * 0.9, sector * 22.5);
        const QRectF box(place.x() - metrics.height() * 2, place.y() - metrics.height(), metrics.height() * 4,
            metrics.height() * 2);
        painter.drawText(box, Qt::AlignCenter, CWindRose::SectorName(sector));
    }
    painter.restore();
}
