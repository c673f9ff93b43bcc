/*
 * Checks the conversion between local times and instants, which count seconds from the start of
 * 1970 in UTC. Named zones are tested through TimeZoneRules and the computer's own zone through
 * free functions such as InstantOfLocal and StartOfLocalDay. The interesting cases lie around the
 * changes of the clocks, where a local time can occur twice or not at all. Expected values are
 * built from midnight UTC of the day plus or minus hours, so they can be verified by hand.
 */
#include <cstdlib>
#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "ComputerZone.h"
#include "core/Instant.h"

namespace {
// 2026-10-25 00:00 UTC and 2026-03-29 00:00 UTC.
constexpr Instant kAutumn = 1792886400;
// London's clocks go forward at 01:00 UTC on this day, so 01:00 to 02:00 local does not occur.
constexpr Instant kSpring = 1774742400;
constexpr Instant kHour = 3600;

// One local time and how it should read. first and second differ for a repeated time alone, with
// the earlier instant in first; otherwise both hold the same instant.
struct ReadCase {
    const char* zone;
    DateTime local;
    LocalReading::Kind kind;
    Instant first;
    Instant second;
};

} // namespace

TEST(Instant, localTimesReadInANamedZone_atBothChangesOfTheClocks)
{
    using K = LocalReading::Kind;
    // Sydney goes back at 03:00 on 5 April 2026 and forward at 02:00 on 4 October 2026.
    constexpr Instant kSydneyBack = 1775347200; // 2026-04-05 00:00 UTC
    // Sydney is ahead of UTC, so the cases add the local time of day to this midnight and subtract
    // the offset. For April, 02:30 at +11:00 gives 15:30 UTC on the day before.
    constexpr Instant kSydneyForward = 1791072000; // 2026-10-04 00:00 UTC
    // The repeated hour includes its start and excludes its end: in London on 25 October 01:00 is
    // repeated and 02:00 is ordinary. 01:55 there means 00:55 UTC, then 01:55 UTC. A skipped time
    // is read with the offset from before the change, so 01:30 on 29 March becomes 01:30 UTC.
    const ReadCase cases[] = {
        { "Europe/London", DateTime(2026, 10, 25, 0, 30), K::Ordinary, kAutumn - kHour / 2,
            kAutumn - kHour / 2 },
        { "Europe/London", DateTime(2026, 10, 25, 1, 55), K::Repeated, kAutumn + 55 * 60,
            kAutumn + 55 * 60 + kHour },
        { "Europe/London", DateTime(2026, 10, 25, 1, 0), K::Repeated, kAutumn, kAutumn + kHour },
        { "Europe/London", DateTime(2026, 10, 25, 2, 0), K::Ordinary, kAutumn + 2 * kHour,
            kAutumn + 2 * kHour },
        { "Europe/London", DateTime(2026, 3, 29, 1, 30), K::Skipped, kSpring + 90 * 60, kSpring + 90 * 60 },
        { "Europe/London", DateTime(2026, 3, 29, 2, 0), K::Ordinary, kSpring + kHour, kSpring + kHour },
        { "Europe/London", DateTime(2026, 3, 29, 0, 59, 59), K::Ordinary, kSpring + kHour - 1,
            kSpring + kHour - 1 },
        { "UTC", DateTime(2026, 10, 25, 1, 30), K::Ordinary, kAutumn + 90 * 60, kAutumn + 90 * 60 },
        // 02:30 local on 5 April: first at +11:00, then at +10:00.
        { "Australia/Sydney", DateTime(2026, 4, 5, 2, 30), K::Repeated,
            kSydneyBack + 2 * kHour + 1800 - 11 * kHour, kSydneyBack + 2 * kHour + 1800 - 10 * kHour },
        // 02:30 local on 4 October is skipped: read at +10:00, it is 03:30 after the change.
        { "Australia/Sydney", DateTime(2026, 10, 4, 2, 30), K::Skipped,
            kSydneyForward + 2 * kHour + 1800 - 10 * kHour, kSydneyForward + 2 * kHour + 1800 - 10 * kHour },
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(
            std::string(c.zone) + " " + c.local.FormatC(QStringLiteral("%Y-%m-%d %H:%M:%S")).toStdString());
        const TimeZoneRules rules = TimeZoneRules::Named(QString::fromLatin1(c.zone));
        // Ends the whole test if the zone cannot be loaded, since readings from invalid rules
        // would mean nothing.
        ASSERT_TRUE(rules.IsValid());
        const LocalReading reading = rules.Read(c.local);
        EXPECT_EQ(int(reading.kind), int(c.kind));
        EXPECT_EQ(reading.first, c.first);
        EXPECT_EQ(reading.second, c.second);
        // Each instant read back gives the local time, except a skipped one, which lies after the change.
        if (c.kind != K::Skipped) {
            EXPECT_EQ(rules.LocalAt(reading.first), c.local);
            EXPECT_EQ(rules.LocalAt(reading.second), c.local);
        }
    }
    // The skipped 01:30 from the table, read back: 01:30 UTC is already summer time, hence 02:30.
    EXPECT_EQ(TimeZoneRules::Named(QStringLiteral("Europe/London")).LocalAt(kSpring + 90 * 60),
        DateTime(2026, 3, 29, 2, 30));
}

TEST(Instant, theComputersZoneFollowsTZ_andItsDaysRunFromLocalMidnightToLocalMidnight)
{
    {
        // Each ComputerZone sits in its own block, so the first is gone before the next one is set
        // up.
        ComputerZone zone("Europe/London");
        // 01:30 occurs twice on this day, and the first occurrence, 00:30 UTC, is expected. The
        // next line goes back from the second one.
        EXPECT_EQ(InstantOfLocal(DateTime(2026, 10, 25, 1, 30)), kAutumn + kHour / 2);
        EXPECT_EQ(LocalOfInstant(kAutumn + kHour + kHour / 2), DateTime(2026, 10, 25, 1, 30));
        // From 23:00 UTC on the 24th to 00:00 UTC on the 26th is 25 hours, so a day's length
        // cannot be assumed to be 24.
        EXPECT_EQ(StartOfLocalDay(QDate(2026, 10, 26)) - StartOfLocalDay(QDate(2026, 10, 25)), 25 * kHour);
        EXPECT_EQ(StartOfLocalDay(QDate(2026, 3, 30)) - StartOfLocalDay(QDate(2026, 3, 29)), 23 * kHour);
        EXPECT_EQ(StartOfLocalDay(QDate(2026, 6, 2)) - StartOfLocalDay(QDate(2026, 6, 1)), 24 * kHour);
    }
    {
        ComputerZone zone("UTC");
        EXPECT_EQ(InstantOfLocal(DateTime(2026, 10, 25, 1, 30)), kAutumn + 90 * 60);
        EXPECT_EQ(StartOfLocalDay(QDate(2026, 10, 25)), kAutumn);
    }
}

TEST(Instant, unknownZoneNamesAreInvalid_andTheKnownOnesAreListed)
{
    EXPECT_FALSE(TimeZoneRules::Named(QStringLiteral("Europe/Atlantis")).IsValid());
    // An empty name is invalid and does not fall back to the computer's zone.
    EXPECT_FALSE(TimeZoneRules::Named(QString()).IsValid());
    EXPECT_TRUE(TimeZoneRules::Computer().IsValid());
    const QStringList names = KnownZoneNames();
    EXPECT_TRUE(names.contains(QStringLiteral("Europe/London")));
    EXPECT_TRUE(names.contains(QStringLiteral("Australia/Sydney")));
    EXPECT_EQ(FormatUtcIso(kAutumn + kHour + 5 * 60), QStringLiteral("2026-10-25T01:05:00Z"));
}
