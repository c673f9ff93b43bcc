#pragma once

#include <QColor>
#include <QImage>

// A picture drawn for a light button face, made to read on any theme: its background colour shows what
// is behind it, and its black lines take the theme's ink.
QImage ThemedBitmap(const QImage& bitmap, QRgb background, const QColor& ink);
