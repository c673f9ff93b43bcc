/*
 * Picks the area that shares the most pixels with the frame, shrinks the frame to that area's
 * size, then shifts it inside.
 */
#include "ScreenPlacement.h"

#include <algorithm>

#include <QGuiApplication>
#include <QScreen>

namespace {
qint64 Overlap(const QRect& a, const QRect& b)
{
    const QRect common = a.intersected(b);
    // Widened before multiplying, so that the product of two large sides does not overflow int.
    return common.isEmpty() ? 0 : qint64(common.width()) * common.height();
}
} // namespace

QRect ScreenPlacement::KeepWithin(const QRect& frame, const QList<QRect>& areas, const QRect& fallback)
{
    QRect area = fallback;
    qint64 most = 0;
    for (const QRect& candidate : areas) {
        const qint64 overlap = Overlap(frame, candidate);
        // On a tie the earlier area stays.
        if (overlap > most) {
            most = overlap;
            area = candidate;
        }
    }
    if (area.isEmpty())
        return frame;
    QRect placed(frame.topLeft(), frame.size().boundedTo(area.size()));
    // QRect's right is left + width - 1, hence the + 1: an area from 0 to 1919 and a width of 800
    // allow a left of at most 1120. The shrinking above keeps this limit from falling below
    // area.left(), which std::clamp requires.
    placed.moveLeft(std::clamp(placed.left(), area.left(), area.right() - placed.width() + 1));
    placed.moveTop(std::clamp(placed.top(), area.top(), area.bottom() - placed.height() + 1));
    return placed;
}

QRect ScreenPlacement::KeepWithin(const QRect& frame)
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    QList<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens())
        areas.append(screen->availableGeometry());
    return KeepWithin(frame, areas, primary ? primary->availableGeometry() : QRect());
}
