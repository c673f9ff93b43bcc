/*
 * Recolours a 32-bit copy pixel by pixel, leaving every colour other than the background and pure
 * black as it is.
 */
#include "ThemedBitmap.h"

#include <algorithm>

QImage ThemedBitmap(const QImage& bitmap, QRgb background, const QColor& ink)
{
    QImage themed = bitmap.convertToFormat(QImage::Format_ARGB32);
    const QRgb backgroundColour = background & 0xFFFFFF;
    const QRgb inkPixel = ink.rgba();
    for (int y = 0; y < themed.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(themed.scanLine(y));
        std::transform(line, line + themed.width(), line, [&](QRgb pixel) {
            // Alpha is masked off, so colour alone decides; the background is tested first, so a
            // black background turns transparent, not ink.
            const QRgb colour = pixel & 0xFFFFFF;
            if (colour == backgroundColour)
                return QRgb(0);
            return colour == 0 ? inkPixel : pixel;
        });
    }
    return themed;
}
