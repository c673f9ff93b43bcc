/*
 * Checks how the compass is drawn and how its window behaves. The drawing tests render a reading
 * into an image in memory and probe single pixels, at positions worked out from the dial's square,
 * the height of a text line and the arrow's length. The window tests put a window over a settings
 * object and check its geometry, its reading, its tooltip and the rectangle it writes back. Each
 * test starts with a GuiApp, because Qt's fonts, palettes and widgets need the application object.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include "GuiApp.h"
#include "settings/AppSettings.h"
#include "compass/CompassRender.h"
#include "compass/CompassWnd.h"
#include "core/DateTime.h"

// Lets GoogleTest print a failed colour as #rrggbb. It stands outside the unnamed namespace
// because the lookup by argument type searches the namespace of QColor, the global one.
inline void PrintTo(const QColor& color, std::ostream* os)
{
    *os << color.name().toStdString();
}

namespace {
// Degrees to radians with pi cut to 3.14159. The small shortfall matters once a product is
// truncated to a pixel: at 90 degrees the sine is just below 1, so a length of 45 ends at 44.
constexpr double Factor = 0.01745327777777778;

QFont Small()
{
    return QFont(QStringLiteral("MS Sans Serif"), 8);
}

QColor Face()
{
    return QGuiApplication::palette().color(QPalette::Button);
}

// Measures for the image as paint device, so the height fits the resolution the painter will use.
// The tests size their images by it, as the height depends on the fonts installed.
int LineHeight(const QImage& image)
{
    return QFontMetrics(Small(), &image).height();
}

// The default palette is evaluated at each call, thus after the test has made its application
// object.
QImage Render(const QSize& size, int type, const CompassReading& reading,
    const QPalette& palette = QGuiApplication::palette())
{
    QImage image(size, QImage::Format_RGB32);
    // A colour the compass does not use, so a pixel that was not painted can be told from the
    // face.
    image.fill(Qt::magenta);
    QPainter painter(&image);
    DrawCompass(painter, image.rect(), type, reading, Small(), QFont(QStringLiteral("Arial"), 14), palette);
    return image;
}

// The tip for a dial square, from the arrow's table entry straight ahead at distance tipX.
QPoint Tip(const QRect& s, double length, double tipX, float angle)
{
    const int cx = s.x() + s.width() / 2;
    const int cy = s.y() + s.height() / 2;
    const double theta = angle * Factor;
    // Angles run anticlockwise from east, while y grows downwards, hence the minus before the
    // sine. The casts drop the fraction towards zero. For the 101 pixel square, length 50 and tipX
    // 0.9, angle 0 gives (95, 50) and angle 90 gives (50, 6).
    return { cx + static_cast<int>(length * tipX * std::cos(theta)),
        cy + static_cast<int>(-length * tipX * std::sin(theta)) };
}

// Right and bottom lie one past the last pixel, so the width is right minus left. HasCompassRect
// keeps its default, and a test that needs a stored rectangle sets it afterwards.
AppSettings CompassAt(int left, int top, int right, int bottom)
{
    AppSettings settings;
    settings.CompassLeft = left;
    settings.CompassTop = top;
    settings.CompassRight = right;
    settings.CompassBottom = bottom;
    return settings;
}
} // namespace

TEST(CompassRender, simpleArrowTipPointsAlongTheAngle)
{
    GuiApp gui;
    const int n = LineHeight(QImage(1, 1, QImage::Format_RGB32));
    for (const float angle : { 0.0f, 22.5f, 90.0f, 180.0f, 270.0f }) {
        SCOPED_TRACE(angle);
        CompassReading reading;
        reading.angle = angle;
        // The simple compass takes one text line off the bottom, which leaves a dial of 101 by
        // 101. The odd side puts the centre on pixel 50.
        const QImage image = Render(QSize(101, 101 + n), SimpleCompass, reading);
        const QRect s(0, 0, 101, 101);
        const QPoint tip = Tip(s, 101 / 2, 0.9, angle);
        // The tip is the third point of the simple arrow, but the second of the Bulls Eye's, as
        // the test of that type shows.
        EXPECT_EQ(CompassArrow(s, 101 / 2, angle, SimpleCompass).at(2), tip);
        EXPECT_EQ(image.pixelColor(tip), QColor(Qt::black));
    }
}

TEST(CompassRender, dialInWideRectangleIsCircleOfTheHeightCentred)
{
    GuiApp gui;
    const int n = LineHeight(QImage(1, 1, QImage::Format_RGB32));
    const QImage image = Render(QSize(200, 100 + n), SimpleCompass, {});
    // Dial square 50..150 across, 0..100 down.
    EXPECT_EQ(CompassSquare(QRect(0, 0, 200, 100)), QRect(50, 0, 100, 100));
    // The outline lies on the first and last pixels of the square, 50 and 149 across and 0 and 99
    // down. One pixel further out the face must show.
    EXPECT_EQ(image.pixelColor(49, 50), Face());
    EXPECT_EQ(image.pixelColor(50, 50), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(52, 50), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(149, 50), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(150, 50), Face());
    EXPECT_EQ(image.pixelColor(100, 0), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(100, 99), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(100, 100), Face());
}

TEST(CompassRender, bullsEyeArrowGrowsWithSpeedAndTurnsRedAbove15)
{
    GuiApp gui;
    struct Case {
        float speed;
        QColor color;
    };
    const Case cases[] = {
        { 15.0f, Qt::black },
        { 15.1f, QColor(255, 0, 0) },
        { 45.0f, QColor(255, 0, 0) },
    };
    const int n = LineHeight(QImage(1, 1, QImage::Format_RGB32));
    // The Bulls Eye has a text line above the dial as well as below it, so the square starts at y
    // = n and the image is 2 * n higher than the dial.
    const QRect s(100, n, 100, 100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        CompassReading reading;
        reading.speed = c.speed;
        // The image is three dials wide because the arrow is not cut off at the dial: at speed 45
        // its length is about 75, which takes the tip to about x = 225, past the square's last
        // column, 199.
        const QImage image = Render(QSize(300, 100 + 2 * n), BullsEyeCompass, reading);
        // Half the dial stands for 30, so speed 15 gives about 25 pixels. At 15.1 the length
        // hardly changes, and the case shows the colour's limit alone: 15 itself is still black.
        const double length = (100 / 2) * c.speed * 0.03333333333333333;
        EXPECT_NEAR(length, 50 * c.speed / 30, 1e-5);
        const QPoint tip = Tip(s, length, 1.0, 0);
        EXPECT_EQ(CompassArrow(s, length, 0, BullsEyeCompass).at(1), tip);
        EXPECT_EQ(image.pixelColor(tip), c.color);
        // The pixel beyond must differ, or an arrow drawn too long would pass as well.
        EXPECT_NE(image.pixelColor(tip + QPoint(1, 0)), c.color);
    }
}

TEST(CompassRender, emptyReadingDrawsTheDial)
{
    GuiApp gui;
    struct Probe {
        QPoint offset; // from the dial's centre
        QColor color;
    };
    struct Case {
        int type;
        int textLines; // taken off the rectangle for the dial
        std::vector<Probe> probes;
    };
    const QColor yellow(255, 255, 0);
    const QColor green(0, 255, 0);
    // The simple arrow has a fixed length, so even an empty reading shows it pointing east, black
    // at 25 right and 15 left of the centre. The Bulls Eye's rings are probed at their left edges:
    // 100 / 6 is 16 and 100 / 3 is 33, giving offsets -34 and -17.
    const Case cases[] = {
        { SimpleCompass, 1,
            { { { -50, 0 }, Qt::black }, { { -48, 0 }, Qt::white }, { { 25, 0 }, Qt::black },
                { { -15, 0 }, Qt::black } } },
        { BullsEyeCompass, 2,
            { { { -50, 0 }, Qt::black }, { { -48, 0 }, green }, { { -50 + 100 / 6, 0 }, Qt::black },
                { { -50 + 100 / 3, 0 }, Qt::black }, { { -5, 0 }, yellow }, { { 0, 48 }, green } } },
    };
    const int n = LineHeight(QImage(1, 1, QImage::Format_RGB32));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const QImage image = Render(QSize(100, 100 + c.textLines * n), c.type, {});
        // One of the Bulls Eye's two text lines is above the dial and moves the centre down by n;
        // the simple type's single line is below and moves nothing.
        const QPoint centre(50, 50 + (c.textLines - 1) * n);
        for (const Probe& p : c.probes)
            EXPECT_EQ(image.pixelColor(centre + p.offset), p.color) << p.offset.x() << "," << p.offset.y();
    }
}

TEST(CompassRender, alarm_ringsTheFaceInRedJustInsideItsOutline_forBothTypes)
{
    GuiApp gui;
    struct Case {
        int type;
        int textLines;
        std::vector<QPoint> kept; // from the dial's centre: what the ring leaves as it was
    };
    // The simple arrow's tip, 45 right of the centre, lies 4 pixels inside the outline at 49,
    // where the ring runs. It must keep its colour, so the arrow has to be drawn over the ring.
    const Case cases[] = {
        { SimpleCompass, 1, { { 0, 0 }, { 25, 0 }, { 45, 0 } } },
        { BullsEyeCompass, 2, { { 0, 0 }, { -50 + 100 / 6, 0 }, { -50 + 100 / 3, 0 } } },
    };
    const QColor red(255, 0, 0);
    const int n = LineHeight(QImage(1, 1, QImage::Format_RGB32));
    const QRect square(0, 0, 100, 100);
    const int width = AlarmRingWidth(square);
    // The ring does not simply shrink with the dial: it is 5 wide at a side of 100 and still 3 at
    // a side of 30.
    EXPECT_EQ(width, 5);
    EXPECT_EQ(AlarmRingWidth(QRect(0, 0, 30, 30)), 3) << "a small dial keeps a ring that shows";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        CompassReading reading;
        // At this speed the Bulls Eye's arrow is black and about 8 pixels long, so it neither adds
        // red of its own nor reaches the ring.
        reading.speed = 5;
        const QImage plain = Render(QSize(100, 100 + c.textLines * n), c.type, reading);
        reading.alarm = true;
        const QImage ringed = Render(QSize(100, 100 + c.textLines * n), c.type, reading);
        const QPoint centre(50, 50 + (c.textLines - 1) * n);
        // Inwards from the outline on the sides the arrow, pointing east, leaves free: the outline stays and
        // the ring lies within a pixel of it, as wide as its width, with the face inside it.
        struct Side {
            QPoint outline;
            QPoint inwards;
        };
        // The square covers offsets -50 to 49, which is why the bottom outline is at 49 and not at
        // 50.
        for (const Side& side :
            { Side { { -50, 0 }, { 1, 0 } }, Side { { 0, -50 }, { 0, 1 } }, Side { { 0, 49 }, { 0, -1 } } }) {
            SCOPED_TRACE(::testing::PrintToString(side.inwards));
            const QPoint outline = centre + side.outline;
            EXPECT_EQ(ringed.pixelColor(outline), plain.pixelColor(outline));
            int ring = 0;
            // Six depths are looked at for five red pixels, so the ring may start one pixel late
            // but may have no second gap.
            for (int depth = 1; depth <= width + 1; ++depth)
                ring += ringed.pixelColor(outline + side.inwards * depth) == red;
            EXPECT_EQ(ring, width);
            // Stops before depth 12, still short of the Bulls Eye's outer ring at 16, so these
            // pixels are plain face.
            for (int depth = width + 2; depth < 12; ++depth) {
                const QPoint at = outline + side.inwards * depth;
                EXPECT_EQ(ringed.pixelColor(at), plain.pixelColor(at)) << depth;
            }
        }
        for (const QPoint& offset : c.kept)
            EXPECT_EQ(ringed.pixelColor(centre + offset), plain.pixelColor(centre + offset))
                << offset.x() << "," << offset.y();
        // The outline touches columns 0 and 99, so red in either of them would mean that the ring
        // had crossed it.
        for (int y = 0; y < ringed.height(); ++y)
            for (const int x : { 0, 99 })
                EXPECT_NE(ringed.pixelColor(x, y), red) << "outside the face " << x << "," << y;
    }
}

TEST(CompassWnd, showAlarm_ringsTheFaceUntilTheAlarmEnds)
{
    GuiApp gui;
    AppSettings settings = CompassAt(0, 0, 120, 130);
    settings.HasCompassRect = true;
    settings.CompassType = SimpleCompass;
    CCompassWnd wnd(settings);
    ASSERT_TRUE(wnd.Create());
    wnd.ShowReading("Tarifa", 0, "E", 5, "5.0kts", DateTime(2026, 12, 24, 14, 35));
    // Counts pure red only. The speeds shown here stay below the range of the red arrow, and the
    // simple type has none, so the count stands for the ring.
    const auto reds = [&wnd] {
        const QImage shot = wnd.grab().toImage();
        int count = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                count += shot.pixelColor(x, y) == QColor(255, 0, 0);
        return count;
    };
    EXPECT_FALSE(wnd.Reading().alarm);
    EXPECT_EQ(reds(), 0);
    wnd.ShowAlarm(true);
    EXPECT_TRUE(wnd.Reading().alarm);
    EXPECT_GT(reds(), 200);
    // The alarm is not among the values passed here, so it has to survive the replacement of the
    // others until ShowAlarm(false).
    wnd.ShowReading("Tarifa", 90, "N", 6, "6.0kts", DateTime(2026, 12, 24, 14, 40));
    EXPECT_TRUE(wnd.Reading().alarm) << "a new reading of the station keeps its alarm";
    wnd.ShowAlarm(false);
    EXPECT_EQ(reds(), 0);
}

TEST(CompassRender, unknownTypeDrawsNothing)
{
    GuiApp gui;
    // With an unknown type not even the face is filled: the corners and the middle keep the
    // magenta of the empty image.
    const QImage image = Render(QSize(100, 120), 7, {});
    for (const QPoint& p : { QPoint(0, 0), QPoint(50, 50), QPoint(99, 119) })
        EXPECT_EQ(image.pixelColor(p), QColor(Qt::magenta));
}

TEST(CompassWnd, firstRunOpensSquareAtTopLeftWithEmptyReading)
{
    GuiApp gui;
    AppSettings settings = CompassAt(0, 0, 100, 100);
    CCompassWnd wnd(settings);
    ASSERT_TRUE(wnd.Create());
    // The window has no frame, so its outer rectangle equals the 100 by 100 of the settings.
    EXPECT_EQ(wnd.frameGeometry(), QRect(0, 0, 100, 100));
    EXPECT_EQ(wnd.windowTitle(), "Zephyrix");
    EXPECT_TRUE(wnd.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(wnd.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(wnd.Reading().station, "");
    EXPECT_EQ(wnd.Reading().angle, 0);
    EXPECT_EQ(wnd.Reading().speed, 0);
}

TEST(CompassWnd, showReadingKeepsTheFiveValues)
{
    GuiApp gui;
    AppSettings settings = CompassAt(0, 0, 100, 100);
    CCompassWnd wnd(settings);
    // Called without Create, so a reading must be accepted before the window is on the screen.
    wnd.ShowReading("Gull Rock", 22.5f, "ENE", 12.5f, "12.5 kts", DateTime(2026, 12, 24, 14, 35));
    EXPECT_EQ(wnd.Reading().station, "Gull Rock");
    EXPECT_EQ(wnd.Reading().angle, 22.5f);
    EXPECT_EQ(wnd.Reading().directionName, "ENE");
    EXPECT_EQ(wnd.Reading().speed, 12.5f);
    EXPECT_EQ(wnd.Reading().speedText, "12.5 kts");
}

TEST(CompassWnd, dragKeepsTheGrabbedSpotUnderTheCursor)
{
    GuiApp gui;
    AppSettings settings = CompassAt(100, 100, 200, 200);
    CCompassWnd wnd(settings);
    wnd.Create();
    QTest::mousePress(&wnd, Qt::LeftButton, {}, QPoint(10, 5));
    EXPECT_TRUE(wnd.IsDragging());
    for (const QPoint& step : { QPoint(60, 45), QPoint(-20, 30), QPoint(3, 4) }) {
        // Taken before the move, because the step is relative to the window and the window then
        // shifts. From the corner (100, 100) the first step puts the cursor at (160, 145) and the
        // corner at (150, 140), less the grabbed (10, 5).
        const QPoint cursor = wnd.mapToGlobal(step);
        QTest::mouseMove(&wnd, step);
        EXPECT_EQ(wnd.frameGeometry().topLeft(), cursor - QPoint(10, 5));
    }
    QTest::mouseRelease(&wnd, Qt::LeftButton, {}, QPoint(3, 4));
    EXPECT_FALSE(wnd.IsDragging());
    const QPoint corner = wnd.frameGeometry().topLeft();
    // After the release a move must leave the window where the drag ended.
    QTest::mouseMove(&wnd, QPoint(50, 50));
    EXPECT_EQ(wnd.frameGeometry().topLeft(), corner);
}

TEST(CompassWnd, lostCaptureEndsTheDrag)
{
    GuiApp gui;
    AppSettings settings = CompassAt(100, 100, 200, 200);
    CCompassWnd wnd(settings);
    wnd.Create();
    QWidget other;
    // Qt lets only a visible widget grab the mouse.
    other.show();
    QTest::mousePress(&wnd, Qt::LeftButton, {}, QPoint(10, 5));
    // Taking the mouse and giving it back at once leaves no button release for the compass. The
    // next move reaches it again and must not be taken as part of the old drag.
    other.grabMouse();
    other.releaseMouse();
    QTest::mouseMove(&wnd, QPoint(60, 45));
    EXPECT_FALSE(wnd.IsDragging());
    EXPECT_EQ(wnd.frameGeometry().topLeft(), QPoint(100, 100));
}

TEST(CompassWnd, storesOuterRectangleAfterMoveAndResize)
{
    GuiApp gui;
    struct Case {
        const char* rule;
        std::function<void(QWidget&)> change;
        QRect stored; // left, top, right - left, bottom - top
    };
    const Case cases[] = {
        { "move", [](QWidget& w) { w.move(30, 40); }, QRect(30, 40, 100, 100) },
        { "resize", [](QWidget& w) { w.resize(150, 120); }, QRect(0, 0, 150, 120) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        // The window writes to this very object, so the settings are declared first and outlive
        // it.
        AppSettings settings = CompassAt(0, 0, 100, 100);
        CCompassWnd wnd(settings);
        wnd.Create();
        c.change(wnd);
        // Move and resize events may still be queued, so they are delivered before the settings
        // are read.
        QCoreApplication::processEvents();
        // The settings hold edges and the cases hold sizes: after the move the edges are 30, 40,
        // 130 and 140, which makes 100 by 100 again.
        EXPECT_EQ(
            QRect(settings.CompassLeft, settings.CompassTop, settings.CompassRight - settings.CompassLeft,
                settings.CompassBottom - settings.CompassTop),
            c.stored);
    }
}

TEST(CompassRender, darkPalette_drawsTextAndLinesInItsColours_BullsEyeKeepsItsOwn)
{
    GuiApp gui;
    // Four colours distinct from one another and from black and white, so each probe tells which
    // palette role was used.
    QPalette dark;
    dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::ButtonText, QColor(0xdd, 0xdd, 0xaa));
    dark.setColor(QPalette::Base, QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::Text, QColor(0xaa, 0xdd, 0xdd));
    const int n = LineHeight(QImage(1, 1, QImage::Format_RGB32));
    // Text may come smoothed whatever the painter asks, so its pixels count when near the colour.
    auto count = [](const QImage& image, const QRect& area, const QColor& color) {
        int found = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // The differences of the three channels are added and must stay below 48. The
                // roles lie further apart: ButtonText and Text differ by 51 + 0 + 51 = 102, and
                // Base differs from black by 96, so one is not counted as the other.
                found += std::abs(pixel.red() - color.red()) + std::abs(pixel.green() - color.green())
                        + std::abs(pixel.blue() - color.blue())
                    < 48;
            }
        return found;
    };

    CompassReading reading;
    reading.station = QStringLiteral("Tarifa");
    reading.speedText = QStringLiteral("12.5kts");
    reading.angle = 90;
    const QImage simple = Render(QSize(101, 101 + n), SimpleCompass, reading, dark);
    EXPECT_EQ(simple.pixelColor(0, 0), dark.color(QPalette::Button));
    EXPECT_EQ(simple.pixelColor(0, 50), dark.color(QPalette::ButtonText)) << "the dial's edge";
    EXPECT_EQ(simple.pixelColor(3, 50), dark.color(QPalette::Base)) << "inside the dial";
    const QRect s(0, 0, 101, 101);
    EXPECT_EQ(simple.pixelColor(Tip(s, 101 / 2, 0.9, 90)), dark.color(QPalette::Text)) << "the arrow";
    // The simple type writes the station in the line below the dial, from y = 101 on.
    EXPECT_GT(count(simple, QRect(0, 101, 101, n), dark.color(QPalette::ButtonText)), 4) << "the station";
    EXPECT_EQ(count(simple, simple.rect(), Qt::black), 0) << "nothing of the light theme's ink";
    EXPECT_EQ(count(simple, simple.rect(), Qt::white), 0) << "nor of its paper";

    // The Bulls Eye's rings and arrow stand on its fixed green and yellow: black, and red above 15 kts.
    for (const float speed : { 10.0f, 20.0f }) {
        SCOPED_TRACE(speed);
        reading.speed = speed;
        reading.angle = 0;
        const QImage bullsEye = Render(QSize(100, 100 + 2 * n), BullsEyeCompass, reading, dark);
        const QRect square(0, n, 100, 100);
        const double length = 50 * speed / 30;
        // Speed 10 puts the tip 16 pixels right of the centre in black, speed 20 puts it 33 pixels
        // right in red, whatever the palette.
        EXPECT_EQ(bullsEye.pixelColor(Tip(square, length, 1.0, 0)),
            speed > 15 ? QColor(255, 0, 0) : QColor(Qt::black));
        EXPECT_EQ(bullsEye.pixelColor(100 / 6, n + 50), QColor(Qt::black)) << "the outer ring";
        EXPECT_GT(count(bullsEye, QRect(0, 0, 100, n), dark.color(QPalette::ButtonText)), 4) << "the station";
        EXPECT_EQ(bullsEye.pixelColor(0, 0), dark.color(QPalette::Button));
    }
}

TEST(CompassWnd, tooltipNamesTheStationAndTheTimeOfItsReading)
{
    GuiApp gui;
    AppSettings settings = CompassAt(0, 0, 100, 100);
    CCompassWnd wnd(settings);
    EXPECT_TRUE(wnd.toolTip().isEmpty());
    wnd.ShowReading("Tarifa", 0, "E", 5, "5.0kts", DateTime(2026, 12, 24, 14, 35));
    EXPECT_EQ(wnd.toolTip(), "Tarifa, 14:35 24 Dec");
    // Without a valid time the comma goes too, and the name stands alone.
    wnd.ShowReading("Tarifa", 0, "E", 5, "5.0kts", DateTime::Invalid());
    EXPECT_EQ(wnd.toolTip(), "Tarifa");
}

TEST(CompassWnd, opensAtItsStoredRectangleWhereItFits_elseWhollyOnTheScreen_elseBesideTheMainWindow)
{
    GuiApp gui;
    // The cases are placed from the screen's own edges, so they do not depend on its size being a
    // particular one, only on there being room for the windows.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char* rule;
        bool stored;
        QRect rect; // left, top, width, height in the settings
        QRect mainFrame;
        QRect expected;
    };
    // QRect's right() is the last column inside, so a window 120 wide that touches the right edge
    // starts at right() - 119, and one 90 high starts at bottom() - 89. The stored cases pass a
    // main window too, and it must not affect them. Where none is stored, the size still comes
    // from the settings and the position from the main window: 100 + 300 = 400 plus the gap.
    const Case cases[] = {
        { "a stored rectangle within the screen", true, QRect(30, 20, 120, 90), QRect(100, 100, 300, 200),
            QRect(30, 20, 120, 90) },
        { "a stored rectangle half off the left edge: moved in", true, QRect(-60, 20, 120, 90),
            QRect(100, 100, 300, 200), QRect(screen.left(), 20, 120, 90) },
        { "a stored rectangle past the bottom right corner: moved in", true,
            QRect(screen.right() - 20, screen.bottom() - 20, 120, 90), QRect(100, 100, 300, 200),
            QRect(screen.right() - 119, screen.bottom() - 89, 120, 90) },
        { "a stored rectangle off every screen: onto the primary one", true,
            QRect(screen.right() + 500, 40, 120, 90), QRect(100, 100, 300, 200),
            QRect(screen.right() - 119, 40, 120, 90) },
        { "a stored rectangle larger than the screen: shrunk to it", true,
            QRect(screen.left() - 10, screen.top(), screen.width() + 200, screen.height() + 10),
            QRect(100, 100, 300, 200), screen },
        { "none stored: right of the main window", false, QRect(0, 0, 120, 90), QRect(100, 60, 300, 200),
            QRect(400 + CCompassWnd::BesideGap, 60, 120, 90) },
        { "none stored, no room on the right: left of it", false, QRect(0, 0, 120, 90),
            QRect(screen.right() - 400, 60, 400, 200),
            QRect(screen.right() - 400 - CCompassWnd::BesideGap - 120, 60, 120, 90) },
        { "none stored, the main window low on the screen: moved up to show", false, QRect(0, 0, 120, 90),
            QRect(100, screen.bottom() - 50, 300, 200),
            QRect(400 + CCompassWnd::BesideGap, screen.bottom() - 89, 120, 90) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        AppSettings settings
            = CompassAt(c.rect.x(), c.rect.y(), c.rect.x() + c.rect.width(), c.rect.y() + c.rect.height());
        settings.HasCompassRect = c.stored;
        CCompassWnd wnd(settings);
        ASSERT_TRUE(wnd.Create(c.mainFrame));
        EXPECT_EQ(wnd.frameGeometry(), c.expected);
    }
}

TEST(CompassWnd, closedByTheWindowManager_isHiddenAndShowsAgainWhereItWas)
{
    GuiApp gui;
    AppSettings settings = CompassAt(30, 40, 150, 130);
    settings.HasCompassRect = true;
    CCompassWnd wnd(settings);
    ASSERT_TRUE(wnd.Create());
    QCloseEvent close;
    // Sent to the native window, not to the widget, as a close from the window manager arrives.
    // sendEvent handles it before returning, so the event can live on the stack.
    QApplication::sendEvent(wnd.windowHandle(), &close);
    EXPECT_FALSE(wnd.isVisible());
    // Hiding must leave the stored rectangle as it was, since the window comes back there.
    EXPECT_EQ(QRect(settings.CompassLeft, settings.CompassTop, settings.CompassRight - settings.CompassLeft,
                  settings.CompassBottom - settings.CompassTop),
        QRect(30, 40, 120, 90));
    wnd.show();
    EXPECT_TRUE(wnd.isVisible());
    ASSERT_NE(wnd.windowHandle(), nullptr);
    EXPECT_TRUE(wnd.windowHandle()->isVisible());
    EXPECT_EQ(wnd.frameGeometry(), QRect(30, 40, 120, 90));
}

TEST(CompassRender, speedTextWithAGust_fitsTheFirstRunsSquareInBothTypes_andTheArrowKeepsTheMean)
{
    GuiApp gui;
    struct Case {
        int type;
        const char* speedText;
        const char* directionName;
    };
    // The longest texts, a gust with km/h and a direction of three letters, are the ones most
    // likely to run past the sides.
    const Case cases[] = {
        { SimpleCompass, "15.0 G18.4kts", "" },
        { SimpleCompass, "27.8 G34.1km/h", "" },
        { BullsEyeCompass, "15.0 G18.4kts", "SSW" },
        { BullsEyeCompass, "27.8 G34.1km/h", "WNW" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speedText);
        CompassReading reading;
        reading.station = QStringLiteral("Tarifa");
        reading.speedText = QString::fromUtf8(c.speedText);
        reading.directionName = QString::fromUtf8(c.directionName);
        reading.gust = true;
        reading.speed = 15.0f;
        // Here 100 is the whole height, text lines included, so the dial is narrower than the
        // image and leaves the outermost columns free.
        const QImage image = Render(QSize(100, 100), c.type, reading);
        // Text cut off at a side would leave its ink on the outermost columns, which only the face fills.
        for (int y = 0; y < image.height(); ++y)
            for (const int x : { 0, image.width() - 1 })
                ASSERT_EQ(image.pixelColor(x, y), Face()) << x << ", " << y;
        if (c.type == BullsEyeCompass) {
            reading.gust = false;
            // The two readings differ in their fifth value alone, and comparing QImages compares
            // their pixels, so that value may not change the drawing at all.
            EXPECT_EQ(Render(QSize(100, 100), c.type, { reading.station, 0, {}, {}, false, 15.0f }),
                Render(QSize(100, 100), c.type, { reading.station, 0, {}, {}, true, 15.0f }))
                << "the arrow stands on the mean alone";
        }
    }
}
