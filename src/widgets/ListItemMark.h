#pragma once

#include <QString>

// What a list row shows beyond its texts and images.
struct ListItemMark {
    bool alarm = false; // the alarm picture after the row's two images
    bool greyed = false; // its texts in the palette's disabled text colour
    bool italic = false;
    QString toolTip; // over each of its cells

    bool IsEmpty() const { return !alarm && !greyed && !italic && toolTip.isEmpty(); }
    friend bool operator==(const ListItemMark&, const ListItemMark&) = default;
};
