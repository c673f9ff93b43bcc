/*
 * Turns wind speeds in knots and temperatures in Celsius into the unit asked for, as numbers or as
 * text. One table ties each speed unit to its name and suffix and serves lookups both ways, so a
 * unit's spelling is kept in one place. The text functions convert first and then format with one
 * decimal; Beaufort goes its own way, since its result is a whole force rather than a scaled
 * speed.
 */
#include "Units.h"

#include <array>
#include <charconv>
#include <cmath>

namespace {
// A knot is 1852 metres an hour, so 10 knots come to about 5.14 m/s.
constexpr double kMetresPerKnotSecond = 1852.0 / 3600.0;
constexpr double kKilometresPerKnotHour = 1.852;
constexpr double kMilesPerKnotHour = 1852.0 / 1609.344;
constexpr std::array<int, 12> kBeaufortThresholds { 1, 4, 7, 11, 17, 22, 28, 34, 41, 48, 56, 64 };

struct SpeedName {
    SpeedUnit unit;
    const char* name;
    const char* suffix;
};
constexpr std::array<SpeedName, 5> kSpeedNames { {
    { SpeedUnit::Knots, "kts", "kts" },
    { SpeedUnit::MetresPerSecond, "m/s", "m/s" },
    { SpeedUnit::KilometresPerHour, "km/h", "km/h" },
    { SpeedUnit::MilesPerHour, "mph", "mph" },
    { SpeedUnit::Beaufort, "Beaufort", "" },
} };

const SpeedName& NameOf(SpeedUnit unit)
{
    for (const SpeedName& name : kSpeedNames) {
        if (name.unit == unit)
            return name;
    }
    // Reached only by a value outside the table, which is then treated as knots; each enumerator
    // has its row above.
    return kSpeedNames[0];
}

QString OneDecimal(double value)
{
    char text[64];
    // std::to_chars ignores the locale, so the decimal separator is a point everywhere.
    const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 1);
    return QString::fromLatin1(text, written.ptr - text);
}
} // namespace

std::optional<SpeedUnit> SpeedUnitNamed(const QString& name)
{
    for (const SpeedName& known : kSpeedNames) {
        // The match is exact, letter case included: "KTS" finds nothing.
        if (name == QLatin1String(known.name))
            return known.unit;
    }
    return std::nullopt;
}

std::optional<TemperatureUnit> TemperatureUnitNamed(const QString& name)
{
    if (name == u"C")
        return TemperatureUnit::Celsius;
    if (name == u"F")
        return TemperatureUnit::Fahrenheit;
    return std::nullopt;
}

QString UnitName(SpeedUnit unit)
{
    return QLatin1String(NameOf(unit).name);
}

QString UnitName(TemperatureUnit unit)
{
    return unit == TemperatureUnit::Fahrenheit ? QStringLiteral("F") : QStringLiteral("C");
}

int BeaufortForce(double knots)
{
    // Halves up; for a speed, away from zero is the same.
    const double whole = std::round(knots);
    int force = 0;
    // Counts the thresholds reached: 10.5 knots round to 11, which reaches 1, 4, 7 and 11 and
    // gives force 4, while 10.4 round to 10 and give force 3.
    for (const int threshold : kBeaufortThresholds) {
        if (whole >= threshold)
            ++force;
    }
    return force;
}

double ConvertSpeed(double knots, SpeedUnit unit)
{
    switch (unit) {
    case SpeedUnit::Knots:
        return knots;
    case SpeedUnit::MetresPerSecond:
        return knots * kMetresPerKnotSecond;
    case SpeedUnit::KilometresPerHour:
        return knots * kKilometresPerKnotHour;
    case SpeedUnit::MilesPerHour:
        return knots * kMilesPerKnotHour;
    case SpeedUnit::Beaufort:
        return BeaufortForce(knots);
    }
    return knots;
}

double ConvertTemperature(double celsius, TemperatureUnit unit)
{
    // 20 degrees Celsius give 20 * 9 / 5 + 32 = 68 Fahrenheit.
    return unit == TemperatureUnit::Fahrenheit ? celsius * 9.0 / 5.0 + 32.0 : celsius;
}

QString SpeedText(double knots, SpeedUnit unit)
{
    if (unit == SpeedUnit::Beaufort)
        return QStringLiteral("F%1").arg(BeaufortForce(knots));
    return OneDecimal(ConvertSpeed(knots, unit));
}

QString WindText(double knots, const std::optional<double>& gustKnots, SpeedUnit unit)
{
    QString text = SpeedText(knots, unit);
    if (gustKnots) {
        // The gust's force stands after "G" by itself: "F4 G6" reads better than "F4 GF6".
        text += QStringLiteral(" G")
            + (unit == SpeedUnit::Beaufort ? QString::number(BeaufortForce(*gustKnots))
                                           : SpeedText(*gustKnots, unit));
    }
    // The suffix comes once, after the gust, and is empty for Beaufort.
    return text + SpeedSuffix(unit);
}

QString TemperatureText(double celsius, TemperatureUnit unit)
{
    return OneDecimal(ConvertTemperature(celsius, unit));
}

QString SpeedSuffix(SpeedUnit unit)
{
    return QLatin1String(NameOf(unit).suffix);
}

QString TemperatureSuffix(TemperatureUnit unit)
{
    return unit == TemperatureUnit::Fahrenheit ? QStringLiteral("'F") : QStringLiteral("'C");
}
