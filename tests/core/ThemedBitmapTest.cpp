#include <gtest/gtest.h>

#include "core/ThemedBitmap.h"

TEST(ThemedBitmap, backgroundShowsThrough_blackTakesTheInk_otherColoursStay)
{
    QImage bitmap(3, 1, QImage::Format_RGB32);
    bitmap.setPixel(0, 0, qRgb(192, 192, 192));
    bitmap.setPixel(1, 0, qRgb(0, 0, 0));
    bitmap.setPixel(2, 0, qRgb(255, 0, 0));
    // The ink of a dark theme is white, which must not then be taken for a white background.
    for (const QColor& ink : { QColor(Qt::black), QColor(Qt::white), QColor(220, 220, 200) }) {
        SCOPED_TRACE(qPrintable(ink.name()));
        const QImage themed = ThemedBitmap(bitmap, qRgb(192, 192, 192), ink);
        EXPECT_EQ(themed.pixel(0, 0), 0u);
        EXPECT_EQ(themed.pixelColor(1, 0), ink);
        EXPECT_EQ(themed.pixel(2, 0), qRgb(255, 0, 0));
    }
}
