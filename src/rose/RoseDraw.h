#pragma once

#include <QColor>
#include <QString>

class CWindRose;
class QPainter;
class QPalette;
class QRectF;

// The colour of a speed band, from light wind to strong; each reads on a light and on a dark background.
QColor RoseBandColour(int band);

// Draws the rose into area: the title, the 16 sectors clockwise from north at the top with their bands
// stacked outward, calm as the centre circle with its percentage, rings labelled in percent, and a legend
// of the bands, Calm, Variable, Missing and the total. Text and background come from palette.
void DrawWindRose(QPainter& painter, const QRectF& area, const CWindRose& rose, const QString& title,
    const QPalette& palette);
