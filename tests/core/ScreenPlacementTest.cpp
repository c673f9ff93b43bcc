/*
 * Checks that a window frame stays where it is as long as its top left strip touches some screen,
 * and is otherwise centred in, and if need be shrunk to, the primary's available area.
 */
#include <gtest/gtest.h>

#include "core/ScreenPlacement.h"

TEST(ScreenPlacement, aFrameIsMovedOnlyWhenItsTopStripShowsOnNoScreen)
{
    // Two screens side by side; the primary's available area leaves a 40 px panel at its top.
    const QList<QRect> screens { QRect(0, 0, 1400, 900), QRect(1400, 0, 2800, 1800) };
    const QRect available(0, 40, 1400, 860);
    struct Case {
        const char* what;
        QRect frame;
        QRect expected;
    };
    // At (-99, -49) the 100 by 50 strip still covers pixel (0, 0), so the frame stays. At y -60 it
    // ends at -11, so the frame is centred: x = (1400 - 800) / 2 = 300, y = 40 + (860 - 560) / 2 =
    // 190.
    const Case cases[] = {
        { "inside a screen", QRect(100, 100, 800, 560), QRect(100, 100, 800, 560) },
        { "top strip on the second screen", QRect(3000, 1700, 900, 600), QRect(3000, 1700, 900, 600) },
        { "one pixel of the strip shows", QRect(-99, -49, 800, 560), QRect(-99, -49, 800, 560) },
        { "the body shows but the top edge is above every screen", QRect(100, -60, 800, 560),
            QRect(300, 190, 800, 560) },
        { "the top left is off to the left, the rest shows", QRect(-200, 100, 800, 560),
            QRect(300, 190, 800, 560) },
        { "below the smaller screen", QRect(200, 950, 300, 200), QRect(550, 370, 300, 200) },
        { "far away and larger than the primary screen", QRect(90000, 10, 3000, 2000), QRect(0, 40, 1400, 860) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ScreenPlacement::KeepReachable(c.frame, screens, available), c.expected);
    }
}

TEST(ScreenPlacement, topStrip_isTheFramesTopLeftHundredByFifty)
{
    EXPECT_EQ(ScreenPlacement::TopStrip(QRect(10, 20, 800, 600)), QRect(10, 20, 100, 50));
    // A frame smaller than the strip limits it to the frame's own size.
    EXPECT_EQ(ScreenPlacement::TopStrip(QRect(10, 20, 60, 30)), QRect(10, 20, 60, 30));
}
