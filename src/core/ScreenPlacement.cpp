/*
 * Leaves a window frame alone while its top strip meets a screen, and otherwise centres it in the
 * primary screen's available area. The overload that takes only a frame gathers the current
 * screens for the other one, which is plain rectangle arithmetic.
 */
#include "ScreenPlacement.h"

#include <QGuiApplication>
#include <QScreen>

namespace {
constexpr int kStripWidth = 100;
constexpr int kStripHeight = 50;
} // namespace

QRect ScreenPlacement::TopStrip(const QRect& frame)
{
    return QRect(frame.topLeft(), QSize(qMin(kStripWidth, frame.width()), qMin(kStripHeight, frame.height())));
}

QRect ScreenPlacement::KeepReachable(
    const QRect& frame, const QList<QRect>& screens, const QRect& primaryAvailable)
{
    const QRect strip = TopStrip(frame);
    for (const QRect& screen : screens) {
        if (screen.intersects(strip))
            return frame;
    }
    if (primaryAvailable.isEmpty())
        return frame;
    // Width and height are limited separately: a 2500x800 frame for a 1920x1040 area becomes
    // 1920x800.
    QRect placed(primaryAvailable.topLeft(), frame.size().boundedTo(primaryAvailable.size()));
    placed.moveCenter(primaryAvailable.center());
    return placed;
}

QRect ScreenPlacement::KeepReachable(const QRect& frame)
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return frame;
    QList<QRect> screens;
    // Full geometry, panels included, decides whether the strip shows; only a moved frame is
    // confined to the available area.
    for (const QScreen* screen : QGuiApplication::screens())
        screens.append(screen->geometry());
    return KeepReachable(frame, screens, primary->availableGeometry());
}
