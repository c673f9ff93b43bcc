/*
 * Checks speeds and temperatures on their way to the screen. Speeds start in knots and
 * temperatures in Celsius; the Convert functions give the number, the Text functions show it to
 * one decimal, and WindText joins speed, gust and suffix. Beaufort stands apart as a whole force
 * taken from the rounded speed. Unit names are also read back and must match exactly.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "analysis/Units.h"

TEST(Units, beaufortForce_changesAtEachThresholdOfTheSpeedRoundedHalfUp)
{
    // The lowest whole speed in knots of forces 1 to 12, so force 4 is 11 to 16 and force 12 is
    // open upwards.
    const std::array<int, 12> thresholds { 1, 4, 7, 11, 17, 22, 28, 34, 41, 48, 56, 64 };
    for (int force = 1; force <= 12; ++force) {
        const double threshold = thresholds[std::size_t(force - 1)];
        SCOPED_TRACE(threshold);
        EXPECT_EQ(BeaufortForce(threshold - 0.5), force);
        EXPECT_EQ(BeaufortForce(threshold), force);
        // The next double below the half must still round down. Below 0.5 this catches floor(x +
        // 0.5), where the sum itself rounds up to 1.
        EXPECT_EQ(BeaufortForce(std::nextafter(threshold - 0.5, 0.0)), force - 1);
    }
    EXPECT_EQ(BeaufortForce(0), 0);
    EXPECT_EQ(BeaufortForce(3.4), 1);
    EXPECT_EQ(BeaufortForce(3.5), 2);
    EXPECT_EQ(BeaufortForce(64), 12);
    EXPECT_EQ(BeaufortForce(150), 12);
    EXPECT_EQ(BeaufortForce(-3), 0);
}

TEST(Units, conversionsAndTheirTexts)
{
    struct Case {
        double knots;
        SpeedUnit unit;
        double converted;
        const char* text;
    };
    const Case cases[] = {
        { 12.5, SpeedUnit::Knots, 12.5, "12.5" },
        { 10, SpeedUnit::MetresPerSecond, 5.144444, "5.1" },
        { 12.44, SpeedUnit::MetresPerSecond, 6.399689, "6.4" },
        { 10, SpeedUnit::KilometresPerHour, 18.52, "18.5" },
        { 10, SpeedUnit::MilesPerHour, 11.507794, "11.5" },
        { 13.6, SpeedUnit::Beaufort, 4, "F4" },
        { 0, SpeedUnit::Beaufort, 0, "F0" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The expected figures are given to at most six decimals, hence the tolerance.
        EXPECT_NEAR(ConvertSpeed(c.knots, c.unit), c.converted, 1e-6);
        EXPECT_EQ(SpeedText(c.knots, c.unit), QLatin1String(c.text));
    }
    EXPECT_DOUBLE_EQ(ConvertTemperature(14, TemperatureUnit::Fahrenheit), 57.2);
    EXPECT_DOUBLE_EQ(ConvertTemperature(-40, TemperatureUnit::Fahrenheit), -40);
    EXPECT_DOUBLE_EQ(ConvertTemperature(21.5, TemperatureUnit::Celsius), 21.5);
    EXPECT_EQ(
        TemperatureText(14, TemperatureUnit::Fahrenheit) + TemperatureSuffix(TemperatureUnit::Fahrenheit),
        u"57.2'F");
    EXPECT_EQ(
        SpeedText(12.44, SpeedUnit::MetresPerSecond) + SpeedSuffix(SpeedUnit::MetresPerSecond), u"6.4m/s");
    // The F is in the text already, so the suffix must add nothing.
    EXPECT_EQ(SpeedText(13.6, SpeedUnit::Beaufort) + SpeedSuffix(SpeedUnit::Beaufort), u"F4");
}

TEST(Units, windText_namesTheGustInTheShownUnitOnlyWhereOneIsKnown)
{
    // 24 knots are force 6 (22 to 27), written G6 without a second F. A gust of 0 is a known gust
    // and is shown; nullopt leaves it out.
    struct Case {
        double knots;
        std::optional<double> gust;
        SpeedUnit unit;
        const char* text;
    } cases[] = {
        { 12.44, 18.16, SpeedUnit::Knots, "12.4 G18.2kts" },
        { 12.44, std::nullopt, SpeedUnit::Knots, "12.4kts" },
        { 10, 20, SpeedUnit::KilometresPerHour, "18.5 G37.0km/h" },
        { 13.6, 24, SpeedUnit::Beaufort, "F4 G6" },
        { 13.6, std::nullopt, SpeedUnit::Beaufort, "F4" },
        { 0, 0, SpeedUnit::Knots, "0.0 G0.0kts" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindText(c.knots, c.gust, c.unit), QLatin1String(c.text)) << c.text;
}

TEST(Units, names_readBackAsTheirUnit_andNothingElseIsAUnit)
{
    // The list is written out by hand, so a unit added to the enum is tested only once it is added
    // here.
    for (const SpeedUnit unit : { SpeedUnit::Knots, SpeedUnit::MetresPerSecond, SpeedUnit::KilometresPerHour,
             SpeedUnit::MilesPerHour, SpeedUnit::Beaufort })
        EXPECT_EQ(SpeedUnitNamed(UnitName(unit)), unit);
    for (const TemperatureUnit unit : { TemperatureUnit::Celsius, TemperatureUnit::Fahrenheit })
        EXPECT_EQ(TemperatureUnitNamed(UnitName(unit)), unit);
    EXPECT_EQ(UnitName(SpeedUnit::KilometresPerHour), u"km/h");
    // Names are matched whole and by case: the trailing space of "m/s " is enough to refuse it.
    for (const char* wrong : { "", "KTS", "knots", "beaufort", "m/s ", "kmh" })
        EXPECT_FALSE(SpeedUnitNamed(QLatin1String(wrong)).has_value()) << wrong;
    for (const char* wrong : { "", "c", "K", "Celsius" })
        EXPECT_FALSE(TemperatureUnitNamed(QLatin1String(wrong)).has_value()) << wrong;
}
