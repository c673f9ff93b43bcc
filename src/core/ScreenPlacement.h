#pragma once

#include <QList>
#include <QRect>

// Where a window goes so that all of it can be reached: a rectangle stored on a larger screen, or left
// mostly off the screens, comes back whole onto the screen it lies on most.
struct ScreenPlacement {
    // frame moved, and shrunk where it is larger, so that it lies within the one of areas that it overlaps
    // most, or within fallback when it overlaps none; a frame that lies within one of them is kept as it
    // is. frame as it is when there is no area at all.
    static QRect KeepWithin(const QRect& frame, const QList<QRect>& areas, const QRect& fallback);

    // The same against the available areas of the application's screens, the primary one as fallback.
    static QRect KeepWithin(const QRect& frame);
};
