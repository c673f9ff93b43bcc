#pragma once

#include <vector>

#include <QString>

#include "analysis/Units.h"

// The units in the order a choice list offers them, each with the label a person reads there.
template <typename Unit> struct UnitChoice {
    Unit unit;
    QString label;
};

// knots, metres per second, kilometres per hour, miles per hour, Beaufort.
const std::vector<UnitChoice<SpeedUnit>>& SpeedUnitChoices();
// degrees Celsius, degrees Fahrenheit.
const std::vector<UnitChoice<TemperatureUnit>>& TemperatureUnitChoices();
