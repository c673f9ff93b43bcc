/*
 * Feeds single observations to a wind rose and checks that each is counted in one place: a cell of
 * sector and band, or calm, variable or missing. A direction is first turned into a sector number,
 * or into nothing when it names none, and goes in with the speed. The names of the sectors and the
 * percentages are checked separately.
 */
#include <gtest/gtest.h>

#include <optional>

#include "analysis/WindRose.h"

namespace {
// Negative, so that they cannot be mistaken for a band, which counts from 0.
constexpr int kCalm = -1;
constexpr int kVariable = -2;
constexpr int kMissing = -3;

struct Case {
    const char* direction; // null: no direction
    std::optional<double> knots;
    // The speed decides first: without one the observation is missing, and under half a knot it is
    // calm, whatever the direction. Only a speed above that with no sector is variable.
    int band; // a band, or where the observation goes instead
};

// Each Beaufort boundary on both sides, as the speed is rounded to whole knots, halves up.
const Case kCases[] = {
    { "N", 0.0, kCalm },
    { "N", 0.49, kCalm },
    { nullptr, 0.0, kCalm },
    { "XYZ", 0.2, kCalm },
    { "NNE", 0.5, 0 },
    { "NE", 6.49, 0 },
    { "ENE", 6.5, 1 },
    { "E", 10.49, 1 },
    { "ESE", 10.5, 2 },
    { "SE", 16.49, 2 },
    { "SSE", 16.5, 3 },
    { "S", 21.49, 3 },
    { "SSW", 21.5, 4 },
    { "SW", 27.49, 4 },
    { "WSW", 27.5, 5 },
    { "W", 120.0, 5 },
    { nullptr, 0.5, kVariable },
    { "VAR", 12.0, kVariable },
    { "", 30.0, kVariable },
    { "NNW", std::nullopt, kMissing },
    { nullptr, std::nullopt, kMissing },
};

std::optional<int> SectorOf(const char* direction)
{
    return direction ? CWindRose::SectorNamed(QString::fromLatin1(direction)) : std::nullopt;
}
} // namespace

TEST(WindRose, eachObservationGoesToItsSectorAndBandOrToCalmVariableOrMissing)
{
    for (const Case& c : kCases) {
        // A new rose for each case, so that every count is either 0 or 1.
        CWindRose rose;
        rose.Add(SectorOf(c.direction), c.knots);
        SCOPED_TRACE(testing::Message()
            << (c.direction ? c.direction : "(none)") << " " << (c.knots ? *c.knots : -1.0));
        EXPECT_EQ(rose.Total(), 1);
        EXPECT_EQ(rose.Calm(), c.band == kCalm ? 1 : 0);
        EXPECT_EQ(rose.Variable(), c.band == kVariable ? 1 : 0);
        EXPECT_EQ(rose.Missing(), c.band == kMissing ? 1 : 0);
        for (int sector = 0; sector < CWindRose::SectorCount; ++sector) {
            for (int band = 0; band < CWindRose::BandCount; ++band) {
                // True for at most one cell; the loops also prove that all the others stayed
                // empty.
                const bool here = c.band >= 0 && SectorOf(c.direction) == sector && band == c.band;
                EXPECT_EQ(rose.Count(sector, band), here ? 1 : 0) << sector << " " << band;
            }
        }
    }
}

TEST(WindRose, sectorsAreTheSixteenNamesClockwiseFromNorthInAnyCase)
{
    const char* const names[] = { "N", "NNE", "NE", "ENE", "E", "ESE", "SE", "SSE", "S", "SSW", "SW", "WSW",
        "W", "WNW", "NW", "NNW" };
    for (int sector = 0; sector < CWindRose::SectorCount; ++sector) {
        EXPECT_EQ(CWindRose::SectorName(sector), QLatin1String(names[sector]));
        EXPECT_EQ(CWindRose::SectorNamed(QString::fromLatin1(names[sector]).toLower()), sector);
    }
    // Blanks around a name are ignored; SW is the eleventh name, so its number is 10.
    EXPECT_EQ(CWindRose::SectorNamed(u" SW "), 10);
    EXPECT_EQ(CWindRose::SectorNamed(u"NNNE"), std::nullopt);
    EXPECT_EQ(CWindRose::SectorNamed(u"CALM"), std::nullopt);
}

TEST(WindRose, percentagesAreOfTheObservationsWithASpeed)
{
    CWindRose rose;
    // With nothing counted yet the share is 0, not the result of a division by zero.
    EXPECT_EQ(rose.Percent(0), 0.0);
    rose.Add(0, 12.0);
    rose.Add(0, 30.0);
    rose.Add(std::nullopt, 0.0);
    rose.Add(std::nullopt, 5.0);
    rose.Add(3, std::nullopt);
    EXPECT_EQ(rose.Total(), 5);
    // Five were added, but the one without a speed is left out, so the shares are 2 of 4 and 1 of
    // 4.
    EXPECT_EQ(rose.WithSpeed(), 4);
    EXPECT_EQ(rose.SectorTotal(0), 2);
    EXPECT_DOUBLE_EQ(rose.Percent(rose.SectorTotal(0)), 50.0);
    EXPECT_DOUBLE_EQ(rose.Percent(rose.Calm()), 25.0);
}
