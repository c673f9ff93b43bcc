#pragma once

#include <QPolygon>
#include <QRect>
#include <QString>

class QFont;
class QPainter;
class QPalette;

inline constexpr int SimpleCompass = 0;
inline constexpr int BullsEyeCompass = 1;

// The last reading given to the compass window.
struct CompassReading {
    QString station;
    float angle = 0; // degrees counter-clockwise from east
    QString directionName;
    QString speedText;
    // The speed text names a gust too: where the picture has no room for it whole, its font shrinks.
    bool gust = false;
    float speed = 0; // the mean, in knots
    bool alarm = false; // the station is in alarm: a red ring around the face
};

// The rectangles here treat x + width and y + height as the right and bottom edges, outside the area.

// The largest square centred in rect, up to a pixel when the difference of the sides is odd.
QRect CompassSquare(const QRect& rect);

// The arrow's vertices in drawing order for the dial square, a length in pixels and an angle in degrees;
// the tip is the vertex at index 2 of the "Simple" kite and at index 1 of the "Bulls Eye" triangle.
QPolygon CompassArrow(const QRect& square, double length, float angle, int compassType);

// The alarm ring's width for the dial square: a twentieth of its side, at least 3 pixels.
int AlarmRingWidth(const QRect& square);

// Paints rect with the picture of compassType; any type other than the two known ones paints nothing.
// The texts and lines stand on the palette's button face in its button text colour, the "Simple" dial in
// its base colour, so that the picture reads in a dark theme as in a light one. A reading in alarm rings
// the face in red just inside its outline, under the arrow and the texts.
void DrawCompass(QPainter& painter, const QRect& rect, int compassType, const CompassReading& reading,
    const QFont& smallFont, const QFont& largeFont, const QPalette& palette);
