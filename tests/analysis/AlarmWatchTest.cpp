#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "analysis/AlarmWatch.h"
#include "analysis/WindRose.h"

inline void PrintTo(const AlarmState& state, std::ostream* os)
{
    *os << state.rule.toStdString() << " at " << state.station.toStdString()
        << (state.inAlarm ? " in" : " out") << " raised "
        << (state.lastRaised
                   ? LocalOfInstant(*state.lastRaised).FormatC(QStringLiteral("%H:%M:%S")).toStdString()
                   : std::string("never"));
}

namespace {
const Instant kNoon = InstantOfLocal(DateTime(2026, 12, 22, 12, 0));

AlarmObservation Observation(
    const char* station, int minutes, std::optional<double> knots, const char* direction, bool trusted = true)
{
    const QString name = QString::fromLatin1(direction ? direction : "");
    return { QString::fromUtf8(station), kNoon + minutes * 60, knots,
        direction ? CWindRose::SectorNamed(name) : std::nullopt, name, trusted, std::nullopt };
}

AlarmRule Rule(const char* text)
{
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

std::vector<QString> RulesOf(const std::vector<AlarmRaised>& raised)
{
    std::vector<QString> rules;
    for (const AlarmRaised& alarm : raised)
        rules.push_back(alarm.rule);
    return rules;
}

std::vector<AlarmState> ByRuleText(std::vector<AlarmState> states)
{
    std::sort(states.begin(), states.end(), [](const AlarmState& a, const AlarmState& b) {
        return std::tie(a.rule, a.station) < std::tie(b.rule, b.station);
    });
    return states;
}

struct PlaceCase {
    const char* rule;
    std::optional<double> knots;
    const char* direction; // null: none
    bool matches;
    bool clearlyOutside;
};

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

struct Step {
    AlarmObservation observation;
    std::vector<QString> raised; // rules
    std::vector<QString> inAlarm; // rules the station is in alarm for afterwards
};

// One station's observations under a rule for it, a rule for any station and a disabled rule.
const std::vector<Step>& Steps()
{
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
        EXPECT_EQ(RulesOf(watch.Observe({ step.observation })), step.raised);
        EXPECT_EQ(watch.AlarmsOf(QStringLiteral("Tarifa")), step.inAlarm);
    }
}

TEST(AlarmWatch, aRestartKeepsTheAlarmsAndTheRepeatLimitSoNothingIsAnnouncedTwice)
{
    // Stop after each step, start again from the kept states and finish the steps.
    const std::vector<Step>& steps = Steps();
    for (size_t stop = 0; stop < steps.size(); ++stop) {
        SCOPED_TRACE(stop);
        CAlarmWatch before;
        before.SetRules(Texts({ kTarifa, kAnyStrong }));
        for (size_t i = 0; i <= stop; ++i)
            before.Observe({ steps[i].observation });
        CAlarmWatch after;
        after.SetRules(Texts({ kDisabled, kAnyStrong, kTarifa }));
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
    watch.Observe({ Observation("Tarifa", 0, 5.0, "SW") });
    EXPECT_TRUE(watch.States().empty());
    watch.Observe({ Observation("Tarifa", 10, 18.0, "SW") });
    const Instant raised = kNoon + 10 * 60;
    const QString tarifa = QString::fromLatin1(kTarifa);
    EXPECT_EQ(
        watch.States(), (std::vector<AlarmState> { { tarifa, QStringLiteral("Tarifa"), true, raised } }));
    watch.Observe({ Observation("Tarifa", 20, 5.0, "SW") });
    EXPECT_EQ(
        watch.States(), (std::vector<AlarmState> { { tarifa, QStringLiteral("Tarifa"), false, raised } }));
    watch.Observe({ Observation("Tarifa", 40, 5.0, "SW") });
    EXPECT_TRUE(watch.States().empty());
}

TEST(AlarmWatch, aPageRaisesForEveryStationInItsOrderAndAnyStationRulesWatchStationsNotYetSeen)
{
    CAlarmWatch watch;
    watch.SetRules(Texts({ "not a rule", kAnyStrong, kTarifa, kAnyStrong, "Sandy Point|10||||1" }));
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
    watch.Observe({ Observation("Tarifa", 0, 35.0, "SW"), Observation("Tarifa Port", 0, 18.0, "SW") });
    EXPECT_EQ(watch.AlarmsOf(QStringLiteral("Tarifa")), Texts({ kAnyStrong }));
    watch.SetRules(Texts({ "|30||||0", "Sandy Point|5||||1", kAnyStrong, kTarifa }));
    EXPECT_EQ(watch.AlarmsOf(QStringLiteral("Tarifa")), Texts({ kAnyStrong }));
    EXPECT_TRUE(watch.Observe({ Observation("Tarifa", 10, 35.0, "SW") }).empty());
    watch.SetRules(Texts({ kTarifa }));
    EXPECT_TRUE(watch.AlarmsOf(QStringLiteral("Tarifa")).empty());
    watch.SetRules(Texts({ kAnyStrong, kDisabled }));
    EXPECT_EQ(RulesOf(watch.Observe({ Observation("Tarifa", 20, 35.0, "SW") })), Texts({ kAnyStrong }));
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
    watch.Restore({ kept, { QString::fromLatin1(kAnyStrong), QStringLiteral("Tarifa"), true, kNoon },
        { tarifa, QStringLiteral("Sandy Point"), true, kNoon } });
    EXPECT_EQ(watch.States(), std::vector { kept });
    watch.Restore({});
    EXPECT_TRUE(watch.States().empty());
}
