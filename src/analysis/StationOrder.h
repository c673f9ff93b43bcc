#pragma once

#include <QLocale>
#include <QStringList>

// Station names in the order a person reads them in locale: letter case and accents aside ("Île de Ré"
// among the I's), names that differ only in case in a fixed order. The "C" locale, which knows no
// alphabet, reads as English.
QStringList SortStationNames(QStringList names, const QLocale& locale = QLocale());
