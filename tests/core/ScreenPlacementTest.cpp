/*
 * Checks how a window frame is fitted to the usable screen areas. It goes to the area it overlaps
 * most, is cut down to that area's size where larger, and is moved only as far as it takes to lie
 * inside. A frame that touches no area goes to the fallback, and with no areas and an empty
 * fallback it comes back unchanged.
 */
#include <gtest/gtest.h>

#include "core/ScreenPlacement.h"

TEST(ScreenPlacement, aFrameComesWhollyOntoTheAreaItOverlapsMost_shrunkWhereLarger_andOneThatFitsStaysPut)
{
    // A small primary screen with a 40 px panel at its top, and a large one to its right.
    const QRect primary(0, 40, 1024, 660);
    const QRect large(1024, 0, 1920, 1080);
    const QList<QRect> areas { primary, large };
    struct Case {
        const char* what;
        QRect frame;
        QRect expected;
    };
    // A 600 px wide frame at x 700 covers 324 px of the primary and 276 px of the large screen, so
    // it goes to the primary, at x 1024 - 600 = 424. From x 900 the shares are 124 and 476, and it
    // goes to the large one.
    const Case cases[] = {
        { "within the primary area", QRect(100, 100, 800, 560), QRect(100, 100, 800, 560) },
        { "filling the primary area exactly", primary, primary },
        { "within the large screen", QRect(1100, 20, 1152, 648), QRect(1100, 20, 1152, 648) },
        { "wider than the primary and mostly on it", QRect(0, 52, 1152, 648), QRect(0, 52, 1024, 648) },
        { "only a 20 px corner shows: moved in whole", QRect(-780, -480, 800, 560), QRect(0, 40, 800, 560) },
        { "under the panel", QRect(200, 10, 400, 300), QRect(200, 40, 400, 300) },
        { "across both, mostly on the large one", QRect(900, 100, 600, 400), QRect(1024, 100, 600, 400) },
        { "across both, mostly on the primary", QRect(700, 100, 600, 400), QRect(424, 100, 600, 400) },
        { "past the bottom of the primary, beside the large one", QRect(300, 650, 400, 300),
            QRect(300, 400, 400, 300) },
        { "on no screen: onto the fallback, larger than it", QRect(90000, 10, 3000, 2000), primary },
        { "on no screen: onto the fallback, near where it was", QRect(-5000, 300, 300, 200),
            QRect(0, 300, 300, 200) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ScreenPlacement::KeepWithin(c.frame, areas, primary), c.expected);
    }

    // Saved centred on 1920 x 1080, started on a lone 1024 x 700 screen.
    const QRect small(0, 0, 1024, 700);
    // The width of 1152 is cut to 1024. The height of 648 fits, but from y 216 it would end at
    // 864, so the frame moves up to 700 - 648 = 52.
    EXPECT_EQ(
        ScreenPlacement::KeepWithin(QRect(384, 216, 1152, 648), { small }, small), QRect(0, 52, 1024, 648));
    EXPECT_EQ(
        ScreenPlacement::KeepWithin(QRect(-5000, 300, 300, 200), {}, QRect()), QRect(-5000, 300, 300, 200))
        << "no screen at all";
}
