/*
 * Derives pixel sizes from a font's measured text, so layouts follow the font.
 */
#include "DialogUnits.h"

#include <QFontMetrics>
#include <QGuiApplication>

#include "res/DialogTemplates.h"

DialogUnits::DialogUnits(const QFont& font)
{
    const QFontMetrics metrics(font);
    const int letters
        = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Rounds the average over 52 letters: 390 pixels give 15, then 8.
    m_baseX = (letters / 26 + 1) / 2;
    m_baseY = metrics.height();
}

int DialogUnits::X(int dlu) const
{
    // Adding half the divisor rounds to nearest: 5 units at base 7 give 37 / 4 = 9.
    return (dlu * m_baseX + 2) / 4;
}

int DialogUnits::Y(int dlu) const
{
    return (dlu * m_baseY + 4) / 8;
}

QRect DialogUnits::Rect(const DialogItem& item) const
{
    return { X(item.x), Y(item.y), X(item.cx), Y(item.cy) };
}

QFont DialogFont(const DialogTemplate&)
{
    return QGuiApplication::font();
}
