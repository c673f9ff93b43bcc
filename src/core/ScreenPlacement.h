#pragma once

#include <QList>
#include <QRect>

// Where a window goes so that nobody loses it: a person moves a window by its top edge, so a window whose
// top strip shows on some screen stays exactly where it was put.
struct ScreenPlacement {
    // The part of a frame's top edge that must show: 100 px wide, 50 px high, from the frame's top left.
    static QRect TopStrip(const QRect& frame);

    // frame as it is when its top strip meets one of screens; otherwise centred in primaryAvailable,
    // keeping its size where it fits.
    static QRect KeepReachable(const QRect& frame, const QList<QRect>& screens, const QRect& primaryAvailable);

    // The same against the screens the application has now; frame as it is when there is none.
    static QRect KeepReachable(const QRect& frame);
};
