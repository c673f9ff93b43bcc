/*
 * Pins down the mapping from degrees to compass points and the names of the feed formats, each
 * through plain calls on FeedRow.h with no file read.
 */
#include <gtest/gtest.h>

#include "feeds/FeedRow.h"

TEST(FeedRow, degreesGoToTheNearestOfTheSixteenPoints_aBoundaryClockwise)
{
    // Each point spans 22.5 degrees, so N runs from 348.75 up to but not including 11.25. Angles
    // outside 0 to 360 wrap round: 371.25 counts as 11.25 and gives NNE.
    const struct {
        double degrees;
        const char* point;
    } cases[] = {
        { 0, "N" },
        { 11.2499, "N" },
        { 11.25, "NNE" },
        { 33.75, "NE" },
        { 90, "E" },
        { 180, "S" },
        { 258.75, "W" },
        { 348.75, "N" },
        { 348.7499, "NNW" },
        { 350, "N" },
        { 360, "N" },
        { 371.25, "NNE" },
        { -11.25, "N" },
        { -11.2501, "NNW" },
        { 720 + 202.5, "SSW" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(DirectionOfDegrees(c.degrees), QLatin1String(c.point)) << c.degrees;
}

TEST(FeedRow, formatsAreNamedBothWays)
{
    for (const FeedFormat format :
        { FeedFormat::Table, FeedFormat::Ndbc, FeedFormat::Metar, FeedFormat::SwissMetNet })
        EXPECT_EQ(FeedFormatNamed(FeedFormatName(format)), format);
    EXPECT_EQ(FeedFormatName(FeedFormat::SwissMetNet), QStringLiteral("swissmetnet"));
    // Lookup is case-sensitive.
    EXPECT_FALSE(FeedFormatNamed(QStringLiteral("Metar")));
    EXPECT_FALSE(FeedFormatNamed(QString()));
}
