#pragma once

#include <QLocale>
#include <QStringList>

// Station names in the order a person reads them in locale: letter case and accents aside ("Île de Ré"
// among the I's), numbers by their value ("Buoy 9" before "Buoy 10"), names that differ only in case in a
// fixed order. The "C" locale, which knows no
// alphabet, reads as English.
QStringList SortStationNames(QStringList names, const QLocale& locale = QLocale());
