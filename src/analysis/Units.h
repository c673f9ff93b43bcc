#pragma once

#include <optional>

#include <QString>

// The units a person may choose to see. The database always holds knots and degrees C.
enum class SpeedUnit { Knots, MetresPerSecond, KilometresPerHour, MilesPerHour, Beaufort };
enum class TemperatureUnit { Celsius, Fahrenheit };

// The settings' and the command line's names of the units: "kts", "m/s", "km/h", "mph", "Beaufort";
// "C", "F". Unknown names give nothing.
std::optional<SpeedUnit> SpeedUnitNamed(const QString& name);
std::optional<TemperatureUnit> TemperatureUnitNamed(const QString& name);
QString UnitName(SpeedUnit unit);
QString UnitName(TemperatureUnit unit);

// The Beaufort force of a speed: how many of the thresholds 1, 4, 7, 11, 17, 22, 28, 34, 41, 48, 56 and 64
// knots the speed reaches, rounded to the nearest whole knot, halves up.
int BeaufortForce(double knots);
// A speed in the unit; in Beaufort, the force.
double ConvertSpeed(double knots, SpeedUnit unit);
double ConvertTemperature(double celsius, TemperatureUnit unit);

// As the window shows a value: one decimal as the C library writes it in the "C" locale ("6.4"), and
// in Beaufort "F" and the whole force ("F4").
QString SpeedText(double knots, SpeedUnit unit);
// A mean speed and its gust where known, as the caption, the compass and the notifications show the wind
// at a glance, the suffix included: "12.4 G18.2kts", "12.4kts" without a gust; in Beaufort "F4 G6" and
// "F4".
QString WindText(double knots, const std::optional<double>& gustKnots, SpeedUnit unit);
QString TemperatureText(double celsius, TemperatureUnit unit);
// What follows a value in the caption and the compass: "kts", "m/s", "km/h", "mph", nothing for Beaufort,
// whose text names itself; "'C", "'F".
QString SpeedSuffix(SpeedUnit unit);
QString TemperatureSuffix(TemperatureUnit unit);
