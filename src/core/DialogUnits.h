#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

struct DialogItem;
struct DialogTemplate;

// Converts dialog units to pixels for a dialog font: horizontally a quarter of the font's average
// letter width (over A-Z and a-z), vertically an eighth of its line height.
class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);

    int X(int dlu) const;
    int Y(int dlu) const;
    QSize Size(int cx, int cy) const { return { X(cx), Y(cy) }; }
    QRect Rect(const DialogItem& item) const;

private:
    int m_baseX;
    int m_baseY;
};

// The font a template is shown in: the desktop's UI font. The templates name an 8-point dialog font, which
// stands for it here, so that every layout scales with the user's font.
QFont DialogFont(const DialogTemplate& dialog);
