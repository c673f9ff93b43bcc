/*
 * Checks when a station counts as frozen, its wind unchanged for long enough, or as stale, its
 * newest report too old, and the tooltip texts for both. Observations turns a table row into a run
 * of reports and Expected into the wanted answer. The table goes through the free function
 * FrozenSince and then through a CStationHealth fed in parts, so the stateless and the remembering
 * way must agree.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "analysis/StationHealth.h"

// googletest finds this by argument-dependent lookup, which would miss it inside the unnamed
// namespace below. It gives the traces of the stale cases a readable time.
inline void PrintTo(const DateTime& time, std::ostream* os)
{
    *os << time.FormatC(QStringLiteral("%Y-%m-%d %H:%M:%S")).toStdString();
}

namespace {
const Instant kStart = InstantOfLocal(DateTime(2026, 12, 22, 10, 0));

Instant MinutesAfterStart(int minutes)
{
    // An Instant counts in seconds, hence 60 to the minute.
    return kStart + minutes * 60;
}

enum class Change { None, Speed, LastBit, Direction, NoSpeed, NoDirection };

struct FrozenCase {
    const char* what;
    int frozenCount;
    int observations; // one every stepMinutes from kStart, all with the same wind but for one change
    int stepMinutes;
    double knots;
    int changeAt; // the observation that differs
    Change change;
    int since; // the observation the frozen run starts with, -1 when not frozen
};

// A run needs both frozenCount observations and two hours from its first to its last: twelve at 11
// minutes span 11 * 11 = 121, while twelve at 10 span 110 and become frozen with the thirteenth,
// at 120. 2.9 knots count as calm, 3 do not, and a count of 0 turns the check off. changeAt has no
// effect with Change::None.
const FrozenCase kFrozenCases[] = {
    { "twelve over 121 minutes", 12, 12, 11, 8.0, 0, Change::None, 0 },
    { "eleven are too few", 12, 11, 15, 8.0, 0, Change::None, -1 },
    { "four over exactly two hours", 4, 4, 40, 8.0, 0, Change::None, 0 },
    { "a minute short of two hours", 4, 4, 39, 8.0, 0, Change::None, -1 },
    { "twelve over 110 minutes", 12, 12, 10, 8.0, 0, Change::None, -1 },
    { "the run spans two hours at the thirteenth", 12, 13, 10, 8.0, 0, Change::None, 0 },
    { "3 kts is not calm", 12, 12, 20, 3.0, 0, Change::None, 0 },
    { "a calm night", 12, 12, 20, 2.9, 0, Change::None, -1 },
    { "a changed speed starts the run again", 12, 15, 20, 8.0, 2, Change::Speed, 3 },
    { "a changed speed leaves too few", 12, 15, 20, 8.0, 4, Change::Speed, -1 },
    { "speeds compare to the last bit", 12, 15, 20, 8.0, 4, Change::LastBit, -1 },
    { "a changed direction", 12, 15, 20, 8.0, 4, Change::Direction, -1 },
    { "no speed", 12, 15, 20, 8.0, 4, Change::NoSpeed, -1 },
    { "no direction", 12, 15, 20, 8.0, 14, Change::NoDirection, -1 },
    { "no direction before the run", 12, 15, 20, 8.0, 2, Change::NoDirection, 3 },
    { "the since is the first of a longer run", 12, 20, 20, 8.0, 0, Change::None, 0 },
    { "off", 0, 20, 20, 8.0, 0, Change::None, -1 },
};

std::deque<HealthObservation> Observations(const FrozenCase& c)
{
    std::deque<HealthObservation> observations;
    for (int i = 0; i < c.observations; ++i) {
        HealthObservation observation { MinutesAfterStart(i * c.stepMinutes), c.knots, 10 };
        if (i == c.changeAt) {
            switch (c.change) {
            case Change::None:
                break;
            case Change::Speed:
                *observation.knots += 1;
                break;
            // 8.0 becomes the next double above it. A comparison with a tolerance would let the
            // run go on and report it from kStart.
            case Change::LastBit:
                *observation.knots = std::nextafter(c.knots, 100.0);
                break;
            case Change::Direction:
                observation.directionId = 11;
                break;
            // A missing value breaks the run as a differing one does: at index 4 of 15 it leaves 5
            // to 14, ten observations where twelve are needed.
            case Change::NoSpeed:
                observation.knots.reset();
                break;
            case Change::NoDirection:
                observation.directionId.reset();
                break;
            }
        }
        observations.push_back(observation);
    }
    return observations;
}

std::optional<Instant> Expected(const FrozenCase& c)
{
    return c.since < 0 ? std::nullopt : std::optional(MinutesAfterStart(c.since * c.stepMinutes));
}
} // namespace

TEST(StationHealth, frozenNeedsTheCountTwoHoursAndThreeKnotsOfUnchangedSpeedAndDirection)
{
    for (const FrozenCase& c : kFrozenCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FrozenSince(Observations(c), c.frozenCount), Expected(c));
    }
}

TEST(StationHealth, theStationsRunsSeededAndAddedPageByPageGiveTheSameAsTheirWholeRecord)
{
    CStationHealth health;
    for (const FrozenCase& c : kFrozenCases) {
        SCOPED_TRACE(c.what);
        const std::deque<HealthObservation> all = Observations(c);
        const QString station = QString::fromLatin1(c.what);
        // The limits stay in the object from one case to the next, so they are set anew. The
        // stations differ by name, which keeps the runs of earlier cases out.
        health.SetLimits({ 60, c.frozenCount });
        EXPECT_FALSE(health.IsSeeded(station));
        // The first half arrives as one page and the rest singly: 15 observations split into 7 and
        // 8, so a run can begin in the seed and be completed by Add.
        health.Seed(station, std::vector(all.begin(), all.begin() + all.size() / 2));
        EXPECT_TRUE(health.IsSeeded(station));
        for (auto observation = all.begin() + all.size() / 2; observation != all.end(); ++observation)
            health.Add(station, *observation);
        EXPECT_EQ(health.FrozenSince(station), Expected(c));
    }
}

TEST(StationHealth, seedReplacesWhatWasKnownAndAddAloneDoesNotSeed)
{
    const FrozenCase& frozen = kFrozenCases[0];
    const std::deque<HealthObservation> all = Observations(frozen);
    CStationHealth health;
    health.Add(QStringLiteral("Tarifa"), all.front());
    EXPECT_FALSE(health.IsSeeded(QStringLiteral("Tarifa")));
    health.Seed(QStringLiteral("Tarifa"), std::vector(all.begin(), all.end()));
    // No limits were set before this, so it also needs the default count to be on and no higher
    // than twelve.
    EXPECT_EQ(health.FrozenSince(QStringLiteral("Tarifa")), kStart);
    health.SetLimits({ 60, 0 });
    // New limits apply to observations already held, without another seed.
    EXPECT_EQ(health.FrozenSince(QStringLiteral("Tarifa")), std::nullopt);
    health.SetLimits({ 60, 12 });
    health.Seed(QStringLiteral("Tarifa"), { all.back() });
    // One observation is too few; had the seed been appended, the earlier run would still answer.
    EXPECT_EQ(health.FrozenSince(QStringLiteral("Tarifa")), std::nullopt);
    EXPECT_EQ(health.FrozenSince(QStringLiteral("Sandy Point")), std::nullopt);
}

TEST(StationHealth, staleIsOlderThanTheNewestStampByMoreThanTheLimit)
{
    // The instant of a local time here, none for an invalid one.
    const auto at = [](const DateTime& local) {
        return local.IsValid() ? std::optional(InstantOfLocal(local)) : std::nullopt;
    };
    // Age is measured against this stamp, not the clock: 13:30 is exactly 60 minutes older and
    // still fresh, 13:29:59 is stale. A limit of 0 turns the check off, and a station without a
    // report is not stale.
    const std::optional<Instant> stamp = at(DateTime(2026, 12, 22, 14, 30));
    const struct {
        DateTime latest;
        int staleMinutes;
        bool stale;
    } cases[] = {
        { DateTime(2026, 12, 22, 13, 30), 60, false },
        { DateTime(2026, 12, 22, 13, 29, 59), 60, true },
        { DateTime(2026, 12, 21, 14, 30), 60, true },
        { DateTime(2026, 12, 22, 14, 30), 60, false },
        { DateTime(2026, 12, 22, 14, 20), 10, false },
        { DateTime(2026, 12, 22, 14, 19), 10, true },
        { DateTime(2026, 12, 1, 0, 0), 0, false },
        { DateTime::Invalid(), 60, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.latest) + " " + std::to_string(c.staleMinutes));
        EXPECT_EQ(IsStale(at(c.latest), stamp, { c.staleMinutes, 12 }), c.stale);
    }
    EXPECT_FALSE(IsStale(at(DateTime(2026, 12, 1, 0, 0)), std::nullopt, HealthLimits()));
}

TEST(StationHealth, tooltipsGiveTheTimeAndTheDateWithTheMonthsEnglishName)
{
    EXPECT_EQ(
        StaleText(DateTime(2026, 12, 22, 14, 30)), QStringLiteral("No report since 14:30 22 December 2026"));
    EXPECT_EQ(FrozenText(DateTime(2026, 12, 22, 12, 30)),
        QStringLiteral("Wind unchanged since 12:30 22 December 2026"));
    // The hour and minute are padded to two digits, the day is not.
    EXPECT_EQ(StaleText(DateTime(2027, 1, 5, 9, 5)), QStringLiteral("No report since 09:05 5 January 2027"));
    EXPECT_EQ(
        FrozenText(DateTime(2027, 6, 30, 0, 0)), QStringLiteral("Wind unchanged since 00:00 30 June 2027"));
}
