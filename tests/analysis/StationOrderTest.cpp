/*
 * Checks the order SortStationNames gives station names: letters first without regard to case or
 * accents, numbers by their value, and ties settled in a fixed way.
 */
#include <gtest/gtest.h>

#include <QLocale>
#include <QStringList>

#include "analysis/StationOrder.h"

TEST(StationOrder, namesSortAsAPersonReadsThem_caseAndAccentsAside)
{
    struct Case {
        const char* rule;
        QStringList names;
        QStringList sorted;
    };
    // Plain code point order would fail here: it puts "Cape d'Aguilar" before "aardvark", "Buoy
    // 10" before "Buoy 9" and "Rè" before "Ré". The names differing only in case are given in
    // reverse, so leaving ties as they came fails too.
    const Case cases[] = {
        { "accented and lower-case initials among their letters",
            { "Zurich", "Île de Ré", "cape Town", "île", "Ibiza" },
            { "cape Town", "Ibiza", "île", "Île de Ré", "Zurich" } },
        { "case alone does not order", { "banksia", "Albany", "aardvark", "Cape d'Aguilar" },
            { "aardvark", "Albany", "banksia", "Cape d'Aguilar" } },
        { "names differing only in case keep a fixed order", { "île", "Île", "ÎLE" },
            { "ÎLE", "Île", "île" } },
        { "accents order only otherwise equal names", { "Rè", "Re", "Ré" }, { "Re", "Ré", "Rè" } },
        { "numbers by their value", { "Buoy 10", "Pier 12", "Buoy 9", "Buoy 100", "Buoy", "Pier 2 West" },
            { "Buoy", "Buoy 9", "Buoy 10", "Buoy 100", "Pier 2 West", "Pier 12" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        EXPECT_EQ(SortStationNames(c.names, QLocale(QLocale::English)), c.sorted);
        // The "C" locale, which knows no alphabet, reads as English.
        EXPECT_EQ(SortStationNames(c.names, QLocale::c()), c.sorted);
    }
}
