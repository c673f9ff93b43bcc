/*
 * Feeds timed observations to CAlarmWatch and checks when a rule raises an alarm, keeps it, ends
 * it, or holds back a repeat. Rules are set as texts first; Observe then returns the alarms newly
 * raised, AlarmsOf tells which rules a station is in alarm for, and CheckQuiet reports stations
 * without fresh observations. States and Restore carry the memory over a restart, which the tests
 * imitate by moving the states into a new watch. The step and timeline tables are replayed with a
 * restart at different points, and the results must not depend on where it falls.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "analysis/AlarmWatch.h"
#include "analysis/WindRose.h"

// GoogleTest finds PrintTo through the namespace of the argument's type, so it stands outside the
// unnamed namespace below. Without it, a failed comparison of states would not show readable rules
// and times.
inline void PrintTo(const AlarmState& state, std::ostream* os)
{
    *os << state.rule.toStdString() << " at " << state.station.toStdString()
        << (state.inAlarm ? " in" : " out") << " raised "
        << (state.lastRaised
                   ? LocalOfInstant(*state.lastRaised).FormatC(QStringLiteral("%H:%M:%S")).toStdString()
                   : std::string("never"));
}

namespace {
// Local noon is the zero point for the minutes used in the tables. Rules with hours compare clock
// times, so 480 minutes must mean 20:00; the date has to stay clear of a clock change for that to
// hold.
const Instant kNoon = InstantOfLocal(DateTime(2026, 12, 22, 12, 0));

// Instants count seconds, hence the factor of 60. A null direction gives no sector and an empty
// name; a text such as "VAR" keeps its name while the sector is whatever the lookup returns. The
// gust stays unset here and is filled in by SpotObservation where a case needs one.
AlarmObservation Observation(
    const char* station, int minutes, std::optional<double> knots, const char* direction, bool trusted = true)
{
    const QString name = QString::fromLatin1(direction ? direction : "");
    return { QString::fromUtf8(station), kNoon + minutes * 60, knots,
        direction ? CWindRose::SectorNamed(name) : std::nullopt, name, trusted, std::nullopt };
}

AlarmRule Rule(const char* text)
{
    // A fatal ASSERT cannot be used in a function that returns a value. A text that cannot be
    // parsed therefore marks the test as failed, and a default rule lets it run on.
    const std::optional<AlarmRule> rule = ParseAlarmRule(QString::fromLatin1(text));
    EXPECT_TRUE(rule) << text;
    return rule.value_or(AlarmRule());
}

std::vector<QString> Texts(std::initializer_list<const char*> texts)
{
    std::vector<QString> all;
    for (const char* text : texts)
        all.push_back(QString::fromLatin1(text));
    return all;
}

// Keeps the order of the alarms, so comparing the result also checks the order in which the rules
// were raised.
std::vector<QString> RulesOf(const std::vector<AlarmRaised>& raised)
{
    std::vector<QString> rules;
    for (const AlarmRaised& alarm : raised)
        rules.push_back(alarm.rule);
    return rules;
}

// Two watches given the same rules in a different order may list their states differently; sorting
// by rule and then station makes them comparable.
std::vector<AlarmState> ByRuleText(std::vector<AlarmState> states)
{
    std::sort(states.begin(), states.end(), [](const AlarmState& a, const AlarmState& b) {
        return std::tie(a.rule, a.station) < std::tie(b.rule, b.station);
    });
    return states;
}

// An observation can be in one of three positions: matching, clearly outside, or in the margin
// between, where both flags are false. The margin is what keeps an alarm from flickering on and
// off around a bound.
struct PlaceCase {
    const char* rule;
    std::optional<double> knots;
    const char* direction; // null: none
    bool matches;
    bool clearlyOutside;
};

// The margin is 2 kts and one compass point, both inclusive. For a lower bound of 15, 14.9 and
// 13.0 no longer match but are not clearly outside, while 12.9 is. For NW to NE, WNW lies in the
// margin and W is beyond it. A missing speed counts as clearly outside. A missing or unnamed
// direction does not, yet it cannot match a rule with a sector; without a sector it is no
// obstacle.
const PlaceCase kPlaceCases[] = {
    // A sector wrapping through north, NW to NE, and a closed speed range.
    { "T|15|25|NW|NE|1", 20.0, "N", true, false },
    { "T|15|25|NW|NE|1", 20.0, "NW", true, false },
    { "T|15|25|NW|NE|1", 20.0, "NNW", true, false },
    { "T|15|25|NW|NE|1", 20.0, "NNE", true, false },
    { "T|15|25|NW|NE|1", 20.0, "NE", true, false },
    { "T|15|25|NW|NE|1", 20.0, "WNW", false, false },
    { "T|15|25|NW|NE|1", 20.0, "W", false, true },
    { "T|15|25|NW|NE|1", 20.0, "ENE", false, false },
    { "T|15|25|NW|NE|1", 20.0, "E", false, true },
    { "T|15|25|NW|NE|1", 20.0, "S", false, true },
    { "T|15|25|NW|NE|1", 15.0, "N", true, false },
    { "T|15|25|NW|NE|1", 25.0, "N", true, false },
    { "T|15|25|NW|NE|1", 14.9, "N", false, false },
    { "T|15|25|NW|NE|1", 13.0, "N", false, false },
    { "T|15|25|NW|NE|1", 12.9, "N", false, true },
    { "T|15|25|NW|NE|1", 25.1, "N", false, false },
    { "T|15|25|NW|NE|1", 27.0, "N", false, false },
    { "T|15|25|NW|NE|1", 27.1, "N", false, true },
    { "T|15|25|NW|NE|1", std::nullopt, "N", false, true },
    { "T|15|25|NW|NE|1", 20.0, nullptr, false, false },
    { "T|15|25|NW|NE|1", 20.0, "VAR", false, false },
    { "T|15|25|NW|NE|1", 5.0, nullptr, false, true },
    // An open speed range and any direction.
    { "|30||||1", 30.0, nullptr, true, false },
    { "|30||||1", 120.0, "SE", true, false },
    { "|30||||1", 29.9, "SE", false, false },
    { "|30||||1", 28.0, "SE", false, false },
    { "|30||||1", 27.9, "SE", false, true },
    { "|30||||1", std::nullopt, nullptr, false, true },
    // A sector of one point, away from north.
    { "|10|20|S|S|1", 12.0, "S", true, false },
    { "|10|20|S|S|1", 12.0, "SSE", false, false },
    { "|10|20|S|S|1", 12.0, "SSW", false, false },
    { "|10|20|S|S|1", 12.0, "SE", false, true },
    { "|10|20|S|S|1", 12.0, "SW", false, true },
    // Fifteen points, N to NW: once widened, no direction is outside.
    { "|0||N|NW|1", 12.0, "NNW", false, false },
    { "|0||N|NW|1", 0.0, "S", true, false },
};
} // namespace

TEST(AlarmWatch, anObservationMatchesWithinBothBoundsAndTheSectorAndLeavesOnlyBeyondTheMargins)
{
    for (const PlaceCase& c : kPlaceCases) {
        const AlarmObservation observation = Observation("T", 0, c.knots, c.direction);
        // A missing speed shows as -1 in the failure message.
        SCOPED_TRACE(std::string(c.rule) + " " + std::to_string(c.knots.value_or(-1)) + " "
            + (c.direction ? c.direction : "(none)"));
        EXPECT_EQ(AlarmMatches(Rule(c.rule), observation), c.matches);
        EXPECT_EQ(AlarmClearlyOutside(Rule(c.rule), observation), c.clearlyOutside);
    }
}

namespace {
const char* const kTarifa = "Tarifa|15|25|SW|W|1";
const char* const kAnyStrong = "|30||||1";
const char* const kDisabled = "Tarifa|0||||0";

// The steps depend on one another: each expectation assumes that the watch has already seen the
// ones before it.
struct Step {
    AlarmObservation observation;
    std::vector<QString> raised; // rules
    std::vector<QString> inAlarm; // rules the station is in alarm for afterwards
};

// One station's observations under a rule for it, a rule for any station and a disabled rule.
const std::vector<Step>& Steps()
{
    // The alarm raised at 0 survives 13.0 kts at 10, WNW at 12 and a missing direction at 14, all
    // within the margins, and ends with 12.9 kts at 15. Matches at 20 and 29 are held back, since
    // 30 minutes have not passed since it was raised; at 30 it is raised again. Untrusted
    // observations at 40 and 45 neither start nor end anything. At 50, 35 kts is beyond 25 plus 2,
    // so one rule ends as the other starts. The second wait runs from 30, so 59 is too early and
    // 60 is not.
    static const std::vector<Step> steps {
        { Observation("Tarifa", 0, 18.0, "SW"), Texts({ kTarifa }), Texts({ kTarifa }) },
        { Observation("Tarifa", 5, 20.0, "W"), {}, Texts({ kTarifa }) },
        { Observation("Tarifa", 10, 13.0, "SW"), {}, Texts({ kTarifa }) },
        { Observation("Tarifa", 12, 20.0, "WNW"), {}, Texts({ kTarifa }) },
        { Observation("Tarifa", 14, 20.0, nullptr), {}, Texts({ kTarifa }) },
        { Observation("Tarifa", 15, 12.9, "SW"), {}, {} },
        { Observation("Tarifa", 20, 18.0, "SW"), {}, {} },
        { Observation("Tarifa", 29, 18.0, "SW"), {}, {} },
        { Observation("Tarifa", 30, 18.0, "SW"), Texts({ kTarifa }), Texts({ kTarifa }) },
        { Observation("Tarifa", 40, 35.0, "SW", false), {}, Texts({ kTarifa }) },
        { Observation("Tarifa", 45, std::nullopt, nullptr, false), {}, Texts({ kTarifa }) },
        { Observation("Tarifa", 50, 35.0, "NW"), Texts({ kAnyStrong }), Texts({ kAnyStrong }) },
        { Observation("Tarifa", 55, 20.0, "NNW"), {}, {} },
        { Observation("Tarifa", 59, 18.0, "WSW"), {}, {} },
        { Observation("Tarifa", 60, 18.0, "WSW"), Texts({ kTarifa }), Texts({ kTarifa }) },
    };
    return steps;
}
} // namespace

TEST(AlarmWatch, aStationEntersOnceLeavesClearlyAndEntersAgainAtMostOnceInHalfAnHour)
{
    CAlarmWatch watch;
    watch.SetRules(Texts({ kTarifa, kAnyStrong, kDisabled }));
    EXPECT_TRUE(watch.HasRules());
    for (const Step& step : Steps()) {
        SCOPED_TRACE(LocalOfInstant(step.observation.time).FormatC(QStringLiteral("%H:%M")).toStdString());
        // Observe changes the watch, so it has to run before AlarmsOf is asked for the result of
        // the step.
        EXPECT_EQ(RulesOf(watch.Observe({ step.observation })), step.raised);
        EXPECT_EQ(watch.AlarmsOf(QStringLiteral("Tarifa")), step.inAlarm);
    }
}

TEST(AlarmWatch, aRestartKeepsTheAlarmsAndTheRepeatLimitSoNothingIsAnnouncedTwice)
{
    // Stop after each step, start again from the kept states and finish the steps.
    const std::vector<Step>& steps = Steps();
    // Each stop needs a fresh pair of watches, because a restart has to work from a standing
    // alarm, from a held-back entry and from neither.
    for (size_t stop = 0; stop < steps.size(); ++stop) {
        SCOPED_TRACE(stop);
        CAlarmWatch before;
        before.SetRules(Texts({ kTarifa, kAnyStrong }));
        for (size_t i = 0; i <= stop; ++i)
            before.Observe({ steps[i].observation });
        CAlarmWatch after;
        // The rules come in another order and with a disabled one added, so states must be matched
        // by the rule's text and not by its position.
        after.SetRules(Texts({ kDisabled, kAnyStrong, kTarifa }));
        // Restore discards states whose rule is not set, so it has to follow SetRules.
        after.Restore(before.States());
        EXPECT_EQ(ByRuleText(after.States()), ByRuleText(before.States()));
        EXPECT_EQ(after.AlarmsOf(QStringLiteral("Tarifa")), steps[stop].inAlarm);
        for (size_t i = stop + 1; i < steps.size(); ++i)
            EXPECT_EQ(RulesOf(after.Observe({ steps[i].observation })), steps[i].raised) << i;
    }
}

TEST(AlarmWatch, statesKeepOnlyAlarmsAndEntriesStillHeldBack)
{
    CAlarmWatch watch;
    watch.SetRules(Texts({ kTarifa }));
    // This speed never matched, so there is nothing to remember and no state is kept.
    watch.Observe({ Observation("Tarifa", 0, 5.0, "SW") });
    EXPECT_TRUE(watch.States().empty());
    watch.Observe({ Observation("Tarifa", 10, 18.0, "SW") });
    const Instant raised = kNoon + 10 * 60;
    const QString tarifa = QString::fromLatin1(kTarifa);
    EXPECT_EQ(
        watch.States(), (std::vector<AlarmState> { { tarifa, QStringLiteral("Tarifa"), true, raised } }));
    // The alarm has ended, but its state stays with the time it was raised, because a new entry is
    // held back until minute 40.
    watch.Observe({ Observation("Tarifa", 20, 5.0, "SW") });
    EXPECT_EQ(
        watch.States(), (std::vector<AlarmState> { { tarifa, QStringLiteral("Tarifa"), false, raised } }));
    // Exactly 30 minutes after the alarm was raised the limit has run out, so the state carries no
    // more information and is dropped.
    watch.Observe({ Observation("Tarifa", 40, 5.0, "SW") });
    EXPECT_TRUE(watch.States().empty());
}

TEST(AlarmWatch, aPageRaisesForEveryStationInItsOrderAndAnyStationRulesWatchStationsNotYetSeen)
{
    CAlarmWatch watch;
    // A text that cannot be parsed is skipped, and a rule given twice raises once only.
    watch.SetRules(Texts({ "not a rule", kAnyStrong, kTarifa, kAnyStrong, "Sandy Point|10||||1" }));
    // Alarms follow the order of the stations on the page and, within a station, the order of the
    // rules. Names are compared by case: "tarifa" does not fall under the rule for "Tarifa", and
    // its 18.0 kts is too weak for the rule that covers any station.
    const std::vector<AlarmRaised> raised
        = watch.Observe({ Observation("Sandy Point", 0, 31.0, nullptr), Observation("Tarifa", 0, 18.0, "SW"),
            Observation("Île d'Yeu", 0, 40.0, "W"), Observation("tarifa", 0, 18.0, "SW") });
    const struct {
        const char* station;
        const char* rule;
        double knots;
        const char* direction;
    } expected[] = {
        { "Sandy Point", kAnyStrong, 31.0, "" },
        { "Sandy Point", "Sandy Point|10||||1", 31.0, "" },
        { "Tarifa", kTarifa, 18.0, "SW" },
        { "Île d'Yeu", kAnyStrong, 40.0, "W" },
    };
    // Has to be fatal, since the loop below indexes both lists by the same number.
    ASSERT_EQ(raised.size(), std::size(expected));
    for (size_t i = 0; i < raised.size(); ++i) {
        EXPECT_EQ(raised[i].station, QString::fromUtf8(expected[i].station)) << i;
        EXPECT_EQ(raised[i].rule, QString::fromLatin1(expected[i].rule)) << i;
        EXPECT_EQ(raised[i].time, kNoon) << i;
        EXPECT_EQ(raised[i].knots, expected[i].knots) << i;
        EXPECT_EQ(raised[i].direction, QString::fromLatin1(expected[i].direction)) << i;
    }
    EXPECT_EQ(watch.AlarmsOf(QStringLiteral("Sandy Point")), Texts({ kAnyStrong, "Sandy Point|10||||1" }));
    EXPECT_TRUE(watch.AlarmsOf(QStringLiteral("Nowhere")).empty());
}

TEST(AlarmWatch, rulesSetAgainKeepTheirStatesAndDisabledOrRemovedRulesDropThem)
{
    CAlarmWatch watch;
    watch.SetRules(Texts({ kTarifa, kAnyStrong }));
    // At 35 kts Tarifa is over the upper bound of its own rule, so only the rule for any station
    // puts it in alarm.
    watch.Observe({ Observation("Tarifa", 0, 35.0, "SW"), Observation("Tarifa Port", 0, 18.0, "SW") });
    EXPECT_EQ(watch.AlarmsOf(QStringLiteral("Tarifa")), Texts({ kAnyStrong }));
    // The disabled copy differs from the active rule only in its last field and must not take over
    // or clear that rule's state. The alarm therefore stands, and the next strong observation
    // raises nothing.
    watch.SetRules(Texts({ "|30||||0", "Sandy Point|5||||1", kAnyStrong, kTarifa }));
    EXPECT_EQ(watch.AlarmsOf(QStringLiteral("Tarifa")), Texts({ kAnyStrong }));
    EXPECT_TRUE(watch.Observe({ Observation("Tarifa", 10, 35.0, "SW") }).empty());
    watch.SetRules(Texts({ kTarifa }));
    EXPECT_TRUE(watch.AlarmsOf(QStringLiteral("Tarifa")).empty());
    // Removing the rule also dropped the time it was last raised. Once set again, it raises at
    // minute 20, although only 20 minutes have passed since the alarm at 0.
    watch.SetRules(Texts({ kAnyStrong, kDisabled }));
    EXPECT_EQ(RulesOf(watch.Observe({ Observation("Tarifa", 20, 35.0, "SW") })), Texts({ kAnyStrong }));
    // A disabled rule and an unreadable one do not count as rules, so the watch has nothing to do
    // and keeps no states.
    watch.SetRules(Texts({ kDisabled, "not a rule" }));
    EXPECT_FALSE(watch.HasRules());
    EXPECT_TRUE(watch.Observe({ Observation("Tarifa", 30, 35.0, "SW") }).empty());
    EXPECT_TRUE(watch.States().empty());
}

TEST(AlarmWatch, restoreDropsStatesOfRulesNotSetAndOfStationsTheRuleDoesNotWatch)
{
    CAlarmWatch watch;
    watch.SetRules(Texts({ kTarifa }));
    const QString tarifa = QString::fromLatin1(kTarifa);
    const AlarmState kept { tarifa, QStringLiteral("Tarifa"), true, kNoon };
    // The second state belongs to a rule that is not set, and the third pairs a set rule with a
    // station it does not cover. Both are dropped without disturbing the first.
    watch.Restore({ kept, { QString::fromLatin1(kAnyStrong), QStringLiteral("Tarifa"), true, kNoon },
        { tarifa, QStringLiteral("Sandy Point"), true, kNoon } });
    EXPECT_EQ(watch.States(), std::vector { kept });
    // Restoring replaces what the watch holds instead of adding to it, so an empty list clears it.
    watch.Restore({});
    EXPECT_TRUE(watch.States().empty());
}

namespace {
// One observation of a spot's timeline: minutes after noon, mean, gust, direction (null: none), trusted.
struct Spot {
    int minutes;
    std::optional<double> knots;
    std::optional<double> gust;
    const char* direction;
    bool trusted = true;
};

struct TimelineCase {
    const char* what;
    // After the on/off field the longer rules carry lowest and highest gust, the largest gap
    // between gust and mean, the hold in minutes, the start and end of the hours, and the quiet
    // limit. Empty fields set no condition.
    const char* rule;
    std::vector<Spot> timeline;
    std::vector<int> raisedAt; // the minutes of the observations that raise
    std::vector<int> inAlarmAfter; // the minutes after whose observation the station is in alarm
    // The longest gap between observations that a hold's run survives, unless the hold itself is
    // longer.
    int staleMinutes = 60;
};

AlarmObservation SpotObservation(const Spot& spot)
{
    AlarmObservation observation = Observation("T", spot.minutes, spot.knots, spot.direction, spot.trusted);
    observation.gust = spot.gust;
    return observation;
}

// Noon is kNoon; 20:00 is 480 minutes after it and midnight 720.
const std::vector<TimelineCase>& TimelineCases()
{
    // Gust bounds share the 2 kts margin: 15 to 25 enters at 15.0, stays at 13.0 and 27.0, and
    // leaves at 12.9 or 27.1. A missing gust cannot enter but does not end an alarm. A hold of 20
    // is met at minute 20 of an unbroken run; if minute 10 breaks it, the run restarts at 20 and
    // raises at 40. A gap of 31 breaks a run when the limit is 30, yet a gap of 45 is allowed for
    // a hold of 45. Hours restrict entering only: an alarm from 12:00 stands at 12:30 and ends on
    // speed alone.
    static const std::vector<TimelineCase> cases {
        { "a gust range enters within it and leaves only 2 kts beyond it", "T|10||||1|15|25|||||",
            { { 0, 12.0, 14.9, "N" }, { 5, 12.0, std::nullopt, "N" }, { 10, 12.0, 15.0, "N" },
                { 15, 12.0, 13.0, "N" }, { 20, 12.0, std::nullopt, "N" }, { 25, 12.0, 27.0, "N" },
                { 30, 12.0, 12.9, "N" }, { 65, 12.0, 25.0, "N" }, { 70, 12.0, 27.1, "N" },
                { 110, 12.0, 25.1, "N" } },
            { 10, 65 }, { 10, 15, 20, 25, 65 } },
        { "gusts within 6 kts of the mean enter, and leave beyond 8", "T|10||||1|||6||||",
            { { 0, 12.0, 18.1, "N" }, { 5, 12.0, 18.0, "N" }, { 10, 12.0, 20.0, "N" },
                { 15, 12.0, 20.1, "N" }, { 60, 12.0, std::nullopt, "N" }, { 65, 12.0, 12.0, "N" } },
            { 5, 65 }, { 5, 10, 65 } },
        { "a hold of 20 minutes enters when the run spans it, in the order of instants", "T|10||||1||||20|||",
            { { 0, 12.0, std::nullopt, "N" }, { 10, 12.0, std::nullopt, "N" },
                { 20, 12.0, std::nullopt, "N" }, { 30, 12.0, std::nullopt, "N" } },
            { 20 }, { 20, 30 } },
        { "an untrusted observation breaks the hold's run", "T|10||||1||||20|||",
            { { 0, 12.0, std::nullopt, "N" }, { 10, 12.0, std::nullopt, "N", false },
                { 20, 12.0, std::nullopt, "N" }, { 30, 12.0, std::nullopt, "N" },
                { 40, 12.0, std::nullopt, "N" } },
            { 40 }, { 40 } },
        { "a row missing the gust that the rule needs breaks the run", "T|10||||1|15|||20|||",
            { { 0, 12.0, 16.0, "N" }, { 10, 12.0, std::nullopt, "N" }, { 20, 12.0, 16.0, "N" },
                { 30, 12.0, 16.0, "N" }, { 40, 12.0, 16.0, "N" } },
            { 40 }, { 40 } },
        { "a row that does not match breaks the run", "T|10||||1||||20|||",
            { { 0, 12.0, std::nullopt, "N" }, { 10, 9.0, std::nullopt, "N" }, { 20, 12.0, std::nullopt, "N" },
                { 40, 12.0, std::nullopt, "N" } },
            { 40 }, { 40 } },
        { "a gap longer than the stale limit breaks the run", "T|10||||1||||20|||",
            { { 0, 12.0, std::nullopt, "N" }, { 31, 12.0, std::nullopt, "N" },
                { 41, 12.0, std::nullopt, "N" }, { 51, 12.0, std::nullopt, "N" } },
            { 51 }, { 51 }, 30 },
        { "a gap as long as a hold longer than the stale limit keeps the run", "T|10||||1||||45|||",
            { { 0, 12.0, std::nullopt, "N" }, { 45, 12.0, std::nullopt, "N" } }, { 45 }, { 45 }, 30 },
        { "hours enter from their start, not at their end, and wrap midnight", "T|10||||1|||||20:00|06:00|",
            { { 479, 12.0, std::nullopt, "N" }, { 480, 12.0, std::nullopt, "N" },
                { 540, 5.0, std::nullopt, "N" }, { 1079, 12.0, std::nullopt, "N" },
                { 1090, 5.0, std::nullopt, "N" }, { 1200, 12.0, std::nullopt, "N" } },
            { 480, 1079 }, { 480, 1079 } },
        { "an alarm entered within the hours leaves only as any other", "T|10||||1|||||12:00|12:30|",
            { { 0, 12.0, std::nullopt, "N" }, { 30, 12.0, std::nullopt, "N" }, { 40, 9.0, std::nullopt, "N" },
                { 50, 7.9, std::nullopt, "N" }, { 70, 12.0, std::nullopt, "N" } },
            { 0 }, { 0, 30, 40 } },
        { "hours with equal ends never enter", "T|10||||1|||||12:00|12:00|",
            { { 0, 12.0, std::nullopt, "N" }, { 600, 12.0, std::nullopt, "N" } }, {}, {} },
        { "a rule stored today ignores the gust", "T|10|20|N|N|1",
            { { 0, 12.0, 40.0, "N" }, { 5, 12.0, std::nullopt, "N" }, { 10, 30.0, 12.0, "N" } }, { 0 },
            { 0, 5 } },
    };
    return cases;
}
} // namespace

TEST(AlarmWatch, spotRulesEnterOnGustSpreadHoldAndHoursAndARestartGoesOnWithTheirRuns)
{
    for (const TimelineCase& c : TimelineCases()) {
        SCOPED_TRACE(c.what);
        // Straight through, and stopped after each observation and started again from the kept states.
        for (size_t stop = 0; stop <= c.timeline.size(); ++stop) {
            SCOPED_TRACE(stop);
            CAlarmWatch watch;
            watch.SetStaleMinutes(c.staleMinutes);
            watch.SetRules(Texts({ c.rule }));
            std::vector<int> raisedAt;
            std::vector<int> inAlarmAfter;
            for (size_t i = 0; i < c.timeline.size(); ++i) {
                // The restart comes just before observation i. With stop at 0 the restored states
                // are empty, and with stop equal to the timeline's size this branch is not
                // reached, which gives the uninterrupted run.
                if (i == stop) {
                    // The states have to be taken before the watch is replaced. They include runs
                    // not yet long enough to raise: without those, a hold would start over after
                    // the restart and raise too late.
                    const std::vector<AlarmState> states = watch.States();
                    watch = CAlarmWatch();
                    // The new watch starts without the stale limit and the rules, so both are set
                    // again, with the rules ahead of Restore.
                    watch.SetStaleMinutes(c.staleMinutes);
                    watch.SetRules(Texts({ c.rule }));
                    watch.Restore(states);
                }
                if (!watch.Observe({ SpotObservation(c.timeline[i]) }).empty())
                    raisedAt.push_back(c.timeline[i].minutes);
                // Asked after every observation, not only those that raise, so an alarm that ends
                // too early or lasts too long shows up as well.
                if (!watch.AlarmsOf(QStringLiteral("T")).empty())
                    inAlarmAfter.push_back(c.timeline[i].minutes);
            }
            EXPECT_EQ(raisedAt, c.raisedAt);
            EXPECT_EQ(inAlarmAfter, c.inAlarmAfter);
        }
    }
}

TEST(AlarmWatch, aQuietStationIsToldOnceAndItsReturnOnce_acrossARestart_andAStationNeverSeenNever)
{
    // Only the last field matters for the quiet check. The speed range of 0 or more would match
    // almost any wind, which is why the test makes sure that Observe raises nothing for such a
    // rule.
    const QString rule = QStringLiteral("Tarifa|0||||1|||||||45");
    const QString any = QStringLiteral("|0||||1|||||||45");
    const QString tarifa = QStringLiteral("Tarifa");
    const QString sandy = QStringLiteral("Sandy Point");
    CAlarmWatch watch;
    watch.SetRules({ rule, any });
    EXPECT_TRUE(watch.HasQuietRules());
    // CheckQuiet works from this map of each station's latest observation and from the time passed
    // in, not from what Observe has seen.
    std::unordered_map<QString, Instant> latest { { tarifa, kNoon } };
    // A quiet-station rule raises nothing from observations, and marks nothing.
    EXPECT_TRUE(watch.Observe({ Observation("Tarifa", 0, 30.0, "N") }).empty());
    // Exactly 45 minutes is not yet quiet; the station is reported one second later.
    EXPECT_TRUE(watch.CheckQuiet(latest, kNoon + 45 * 60).empty());
    // Each rule that covers the station reports the change for itself, in the order in which the
    // rules were set.
    const std::vector<QuietChange> quiet { { tarifa, rule, 45, false, kNoon },
        { tarifa, any, 45, false, kNoon } };
    EXPECT_EQ(watch.CheckQuiet(latest, kNoon + 45 * 60 + 1), quiet);
    // The silence goes on, but it has been told already. Nor does a quiet station count as being
    // in alarm.
    EXPECT_TRUE(watch.CheckQuiet(latest, kNoon + 90 * 60).empty());
    EXPECT_TRUE(watch.AlarmsOf(tarifa).empty());

    CAlarmWatch restarted;
    restarted.SetRules({ any, rule });
    // The mark that the silence was told travels with the states; without it the new watch would
    // report the station again at minute 100.
    restarted.Restore(watch.States());
    EXPECT_TRUE(restarted.CheckQuiet(latest, kNoon + 100 * 60).empty());
    // An observation from minute 95 is only five minutes old at the check, so the station is back.
    // The changes follow the new watch's rule order, which is the reverse of the first one's.
    latest[tarifa] = kNoon + 95 * 60;
    const std::vector<QuietChange> back { { tarifa, any, 45, true, kNoon + 95 * 60 },
        { tarifa, rule, 45, true, kNoon + 95 * 60 } };
    EXPECT_EQ(restarted.CheckQuiet(latest, kNoon + 100 * 60), back);
    // The return is told once and clears the mark, leaving no state behind.
    EXPECT_TRUE(restarted.CheckQuiet(latest, kNoon + 101 * 60).empty());
    EXPECT_TRUE(restarted.States().empty());

    // Sandy Point is never seen: neither rule says anything of it.
    latest.erase(tarifa);
    // With Tarifa erased the map is empty, and a station missing from it is not reported however
    // much time passes, even where a rule names it.
    EXPECT_TRUE(restarted.CheckQuiet(latest, kNoon + 1000 * 60).empty());
}
