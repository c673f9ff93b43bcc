/*
 * Builds each list of units on the first call and returns a const reference to it, valid until the
 * program's statics are destroyed.
 */
#include "UnitChoices.h"

const std::vector<UnitChoice<SpeedUnit>>& SpeedUnitChoices()
{
    // The Units page adds entries in this order but stores the unit's name, so reordering them
    // does not change what a saved setting means.
    static const std::vector<UnitChoice<SpeedUnit>> choices {
        { SpeedUnit::Knots, QStringLiteral("knots (kts)") },
        { SpeedUnit::MetresPerSecond, QStringLiteral("metres per second (m/s)") },
        { SpeedUnit::KilometresPerHour, QStringLiteral("kilometres per hour (km/h)") },
        { SpeedUnit::MilesPerHour, QStringLiteral("miles per hour (mph)") },
        { SpeedUnit::Beaufort, QStringLiteral("Beaufort force (F0 to F12)") },
    };
    return choices;
}

const std::vector<UnitChoice<TemperatureUnit>>& TemperatureUnitChoices()
{
    static const std::vector<UnitChoice<TemperatureUnit>> choices {
        { TemperatureUnit::Celsius, QStringLiteral("degrees Celsius (C)") },
        { TemperatureUnit::Fahrenheit, QStringLiteral("degrees Fahrenheit (F)") },
    };
    return choices;
}
