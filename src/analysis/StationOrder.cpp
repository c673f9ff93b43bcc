/*
 * Sorts names by the collator's rules; 100's tie-break aside, the caller's own list is untouched
 * because the function sorts its copy.
 */
#include "StationOrder.h"

#include <algorithm>

#include <QCollator>

QStringList SortStationNames(QStringList names, const QLocale& locale)
{
    QCollator collator(locale.language() == QLocale::C ? QLocale(QLocale::English) : locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    std::sort(names.begin(), names.end(), [&collator](const QString& a, const QString& b) {
        const int order = collator.compare(a, b);
        // Names the collator holds equal fall back to code unit order, so the result does not
        // depend on the input's order.
        return order != 0 ? order < 0 : a < b;
    });
    return names;
}
