/*
 * Draws wind roses straight into images, without a window, and judges them by counting pixels of
 * the band colours. The rose is filled by hand through Add, which takes a sector number and a
 * speed, so the expected wedges are known before drawing. The checks use areas and halves of the
 * picture instead of a stored reference image, which leaves room for small differences in drawing.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPalette>

#include "analysis/WindRose.h"
#include "rose/RoseDraw.h"
#include "rose/RoseFile.h"

namespace {
QPalette DarkPalette()
{
    QPalette dark;
    dark.setColor(QPalette::Base, QColor(30, 30, 32));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    dark.setColor(QPalette::Mid, QColor(110, 110, 110));
    return dark;
}

// Pixels of exactly colour in the rows from top to bottom.
int CountPixels(const QImage& image, const QColor& colour, int top, int bottom)
{
    // Blended pixels along smoothed edges match no colour exactly and are left out, so counts fall
    // a little short of the drawn area. The bottom row is excluded, so two halves that meet at the
    // middle share no row.
    int count = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += image.pixelColor(x, y) == colour ? 1 : 0;
    }
    return count;
}

class RoseDraw : public ::testing::Test {
protected:
    // QGuiApplication keeps using argc and argv for as long as it lives. These members stand
    // before m_app so that they are built earlier and destroyed later.
    int m_argc = 1;
    char m_name[5] = "test";
    char* m_argv[1] = { m_name };
    QGuiApplication m_app { m_argc, m_argv };
};
} // namespace

TEST_F(RoseDraw, wedgesPointWhereTheWindComesFromInTheirBandColours_onLightAndDark)
{
    CWindRose rose;
    for (int i = 0; i < 6; ++i)
        rose.Add(0, 5.0); // N, F1-2
    for (int i = 0; i < 3; ++i)
        rose.Add(8, 30.0); // S, F7+
    // A calm without a direction belongs to no sector.
    rose.Add(std::nullopt, 0.0);
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const QPalette palette = dark ? DarkPalette() : RoseFilePalette();
        const QImage image = WindRoseImage(rose, QStringLiteral("Perth, 2026-12-16 to 2026-12-22"),
            QSize(RosePictureSide, RosePictureSide), palette);
        // For a person to look at; nothing compares it.
        EXPECT_TRUE(image.save(dark ? QStringLiteral("rose-dark.png") : QStringLiteral("rose-light.png")));

        EXPECT_EQ(image.pixelColor(2, 2), palette.color(QPalette::Base));
        const int middle = image.height() / 2;
        const QColor light = RoseBandColour(0);
        const QColor strong = RoseBandColour(CWindRose::BandCount - 1);
        // The legend's swatches have both colours in the upper half; the wedges only one each.
        const int lightAbove = CountPixels(image, light, 0, middle);
        const int strongBelow = CountPixels(image, strong, middle, image.height());
        // Both limits lie well above the 400 pixels that bands seen only in the legend stay under,
        // so a swatch alone cannot pass for a wedge.
        EXPECT_GT(lightAbove, 2000);
        EXPECT_GT(strongBelow, 1000);
        // The 20 rows under the middle are a margin for what is drawn around the centre.
        EXPECT_EQ(CountPixels(image, light, middle + 20, image.height()), 0);
        // The longer wedge is the more frequent direction.
        EXPECT_GT(lightAbove, strongBelow);
        for (int band = 1; band < CWindRose::BandCount - 1; ++band)
            EXPECT_LT(CountPixels(image, RoseBandColour(band), 0, image.height()), 400) << band;
    }
}

TEST_F(RoseDraw, anEmptyRoseDrawsItsFrameAndNoWedge)
{
    const QImage image = WindRoseImage(
        CWindRose(), QStringLiteral("Perth, all observations"), QSize(400, 400), RoseFilePalette());
    for (int band = 0; band < CWindRose::BandCount; ++band)
        EXPECT_LT(CountPixels(image, RoseBandColour(band), 0, image.height()), 400) << band;
    // At least one of the 160000 pixels must differ from white, as a sign that something was
    // drawn.
    EXPECT_LT(CountPixels(image, Qt::white, 0, image.height()), image.width() * image.height());
}
