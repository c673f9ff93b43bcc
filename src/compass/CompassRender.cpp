#include "CompassRender.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPalette>
#include <QPointF>

namespace {
// Kite and slim triangle in units of the arrow's length, the x axis along the arrow.
constexpr std::array<QPointF, 4> SimplePoints { { { -0.4, 0 }, { 0, 0.2 }, { 0.9, 0 }, { 0, -0.2 } } };
constexpr std::array<QPointF, 3> BullsEyePoints { { { 0, 0.05 }, { 1.0, 0 }, { 0, -0.05 } } };

// Slightly below pi / 180 on purpose: the arrow's pixels depend on this exact factor.
constexpr double DegreesToRadians = 0.01745327777777778;

constexpr float RedSpeed = 15.0f;

const QColor Yellow(255, 255, 0);
const QColor Green(0, 255, 0);
const QColor Red(255, 0, 0);

int Right(const QRect& rect)
{
    return rect.x() + rect.width();
}

int Bottom(const QRect& rect)
{
    return rect.y() + rect.height();
}

QRect Edges(int left, int top, int right, int bottom)
{
    return QRect(QPoint(left, top), QSize(right - left, bottom - top));
}

QRect Shrunk(const QRect& rect, int insetX, int insetY)
{
    return Edges(rect.x() + insetX, rect.y() + insetY, Right(rect) - insetX, Bottom(rect) - insetY);
}

// The ellipse inside the square's pixels, its outline included, as the edges describe them.
void DrawEllipseIn(QPainter& painter, const QRect& square)
{
    painter.drawEllipse(QRect(square.topLeft(), square.size() - QSize(1, 1)));
}

// x is the text's horizontal centre; y its top edge when top is set, otherwise its bottom edge.
void DrawTextAt(QPainter& painter, int x, int y, bool top, const QString& text)
{
    const QFontMetrics metrics = painter.fontMetrics();
    const int baseline = top ? y + metrics.ascent() : y - metrics.descent();
    painter.drawText(x - metrics.horizontalAdvance(text) / 2, baseline, text);
}

// The painter's font, or for a text that names a gust and is wider than width, the font shrunk until the
// text fits, down to 6 pixels.
QFont FittedFont(const QPainter& painter, const QString& text, bool gust, int width)
{
    QFont font = painter.font();
    if (!gust)
        return font;
    for (int pixels = QFontMetrics(font).height(); pixels > 6; --pixels) {
        if (QFontMetrics(font).horizontalAdvance(text) <= width)
            break;
        font.setPixelSize(pixels - 1);
    }
    return font;
}

QPolygon ArrowFrom(const QRect& square, double length, float angle, std::span<const QPointF> points)
{
    const int centreX = (square.x() + Right(square)) / 2;
    const int centreY = (square.y() + Bottom(square)) / 2;
    const double theta = angle * DegreesToRadians;
    const double cosine = std::cos(theta);
    const double sine = std::sin(theta);
    QPolygon arrow;
    for (const QPointF& corner : points)
        arrow << QPoint(centreX + static_cast<int>(length * (corner.x() * cosine - corner.y() * sine)),
            centreY + static_cast<int>(-length * (corner.x() * sine + corner.y() * cosine)));
    return arrow;
}

// Just inside the face's outline, which stays, so that the ring keeps clear of the texts above and below.
void DrawAlarmRing(QPainter& painter, const QRect& square)
{
    const int width = AlarmRingWidth(square);
    const int inset = 1 + width / 2;
    painter.save();
    painter.setPen(QPen(Red, width));
    painter.setBrush(Qt::NoBrush);
    DrawEllipseIn(painter, Shrunk(square, inset, inset));
    painter.restore();
}

void DrawArrow(QPainter& painter, const QPolygon& arrow, const QColor& color)
{
    painter.setPen(QPen(color, 1));
    painter.setBrush(color);
    painter.drawPolygon(arrow);
}

void DrawSimple(QPainter& painter, const QRect& rect, const CompassReading& reading, const QFont& largeFont,
    const QPalette& palette)
{
    const int lineHeight = painter.fontMetrics().height();
    painter.setBackgroundMode(Qt::OpaqueMode);
    DrawTextAt(painter, rect.x() + rect.width() / 2, Bottom(rect), false, reading.station);
    painter.setBackgroundMode(Qt::TransparentMode);

    const QRect dial = CompassSquare(Edges(rect.x(), rect.y(), Right(rect), Bottom(rect) - lineHeight));
    painter.setBrush(palette.color(QPalette::Base));
    DrawEllipseIn(painter, dial);
    if (reading.alarm)
        DrawAlarmRing(painter, dial);
    const int length = dial.width() / 2;
    const QColor ink = palette.color(QPalette::Text);
    DrawArrow(painter, CompassArrow(dial, length, reading.angle, SimpleCompass), ink);

    // The speed lies across the arrow: a halo of the dial's colour keeps it apart.
    painter.setFont(largeFont);
    // Within the dial, with room for the halo on either side.
    painter.setFont(FittedFont(painter, reading.speedText, reading.gust, dial.width() - 4));
    const int speedCentre = dial.x() + dial.width() / 2;
    const int speedTop = dial.y() + dial.height() / 2 - lineHeight;
    painter.setPen(palette.color(QPalette::Base));
    for (const QPoint& halo : { QPoint(1, 1), QPoint(-1, 1), QPoint(-1, -1), QPoint(1, -1) })
        DrawTextAt(painter, speedCentre + halo.x(), speedTop + halo.y(), true, reading.speedText);
    painter.setPen(ink);
    DrawTextAt(painter, speedCentre, speedTop, true, reading.speedText);
}

void DrawBullsEye(QPainter& painter, const QRect& rect, const CompassReading& reading)
{
    const int centre = rect.x() + rect.width() / 2;
    painter.setBackgroundMode(Qt::OpaqueMode);
    const QString wind = reading.directionName + u' ' + reading.speedText;
    const QFont font = painter.font();
    painter.setFont(FittedFont(painter, wind, reading.gust, rect.width() - 2));
    DrawTextAt(painter, centre, Bottom(rect), false, wind);
    painter.setFont(font);
    DrawTextAt(painter, centre, rect.y(), true, reading.station);
    painter.setBackgroundMode(Qt::TransparentMode);

    const int lineHeight = painter.fontMetrics().height();
    const QRect dial
        = CompassSquare(Edges(rect.x(), rect.y() + lineHeight, Right(rect), Bottom(rect) - lineHeight));
    const int dialWidth = dial.width();
    const int dialHeight = dial.height();

    painter.setBrush(Green);
    DrawEllipseIn(painter, dial);
    // The rings and the arrow lie on the fixed green and yellow, so they keep black whatever the theme.
    painter.setPen(Yellow);
    painter.setBrush(Yellow);
    DrawEllipseIn(painter, Shrunk(dial, dialWidth / 4, dialHeight / 4));
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    DrawEllipseIn(painter, Shrunk(dial, dialWidth / 6, dialHeight / 6));
    DrawEllipseIn(painter, Shrunk(dial, dialWidth / 3, dialHeight / 3));
    if (reading.alarm)
        DrawAlarmRing(painter, dial);

    const double length = (dialWidth / 2) * reading.speed * 0.03333333333333333;
    DrawArrow(painter, CompassArrow(dial, length, reading.angle, BullsEyeCompass),
        reading.speed > RedSpeed ? Red : QColor(Qt::black));
}
} // namespace

QRect CompassSquare(const QRect& rect)
{
    int left = rect.x();
    int top = rect.y();
    int right = Right(rect);
    int bottom = Bottom(rect);
    const int width = right - left;
    const int height = bottom - top;
    if (width <= height) {
        top += (height - width) / 2;
        bottom -= (height - width) / 2;
    } else {
        left += (width - height) / 2;
        right -= (width - height) / 2;
    }
    return Edges(left, top, right, bottom);
}

int AlarmRingWidth(const QRect& square)
{
    return std::max(3, std::min(square.width(), square.height()) / 20);
}

QPolygon CompassArrow(const QRect& square, double length, float angle, int compassType)
{
    if (compassType == SimpleCompass)
        return ArrowFrom(square, length, angle, SimplePoints);
    return ArrowFrom(square, length, angle, BullsEyePoints);
}

void DrawCompass(QPainter& painter, const QRect& rect, int compassType, const CompassReading& reading,
    const QFont& smallFont, const QFont& largeFont, const QPalette& palette)
{
    if (compassType != SimpleCompass && compassType != BullsEyeCompass)
        return;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    const QColor face = palette.color(QPalette::Button);
    painter.fillRect(rect, face);
    // Texts drawn opaque show this colour behind them; only the texts, since in Qt the opaque mode
    // also changes how outlines are stroked.
    painter.setBackground(face);
    painter.setPen(QPen(palette.color(QPalette::ButtonText), 1));
    painter.setFont(smallFont);

    if (compassType == SimpleCompass)
        DrawSimple(painter, rect, reading, largeFont, palette);
    else
        DrawBullsEye(painter, rect, reading);

    painter.restore();
}
