/*
 * Checks the rules for wind alarms: their stored text, the faults that keep a rule from matching,
 * their description in a chosen unit, and the speed conversions beneath. Most tests run a table of
 * cases through one loop, with a trace that names the case in a failure. The rules in the tables
 * are built by nesting small helpers, Rule innermost and Spot or Quiet around it. Several tables
 * lean on one another, as the text the writer makes must be of the form the parser accepts.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "analysis/AlarmRule.h"

namespace {
// Sets the fields of the six-field form only; the gust, hold, hours and quiet fields keep the
// defaults of AlarmRule. The station is read as UTF-8, so names with accents can be written as
// they are.
AlarmRule Rule(const char* station, double from, std::optional<double> to, std::optional<int> sectorFrom,
    std::optional<int> sectorTo, bool enabled = true)
{
    AlarmRule rule;
    rule.station = QString::fromUtf8(station);
    rule.speedFrom = from;
    rule.speedTo = to;
    rule.sectorFrom = sectorFrom;
    rule.sectorTo = sectorTo;
    rule.enabled = enabled;
    return rule;
}

// Takes the rule by value and returns the changed copy, so one base rule can serve many cases. A
// hold of 0 stands for a field left empty in the stored text.
AlarmRule Spot(AlarmRule rule, std::optional<double> gustFrom, std::optional<double> gustTo,
    std::optional<double> spread, int hold, std::optional<QTime> from, std::optional<QTime> to)
{
    rule.gustFrom = gustFrom;
    rule.gustTo = gustTo;
    rule.gustSpread = spread;
    rule.holdMinutes = hold;
    rule.hoursFrom = from;
    rule.hoursTo = to;
    return rule;
}

// Wraps a finished rule, whether or not Spot has been applied, and turns it into one about a
// station that has gone silent.
AlarmRule Quiet(AlarmRule rule, int minutes)
{
    rule.quietMinutes = minutes;
    return rule;
}

// Points of the compass numbered clockwise from north in steps of 22.5 degrees: SW is 10, or 225
// degrees, and NNW is 15, the last before north comes round again.
constexpr int N = 0;
constexpr int NNE = 1;
constexpr int E = 4;
constexpr int SW = 10;
constexpr int W = 12;
constexpr int NW = 14;
constexpr int NNW = 15;
} // namespace

// Goes both ways for each case: the text must parse to the rule, and the rule must be written as
// exactly that text. A case therefore has to be in the writer's own form, without extra blanks,
// zeros or lower-case directions.
TEST(AlarmRule, storedForm_readsBackAsTheSameRuleAndText)
{
    // The fields are station, speed from and to, sector from and to and enabled, then gust from
    // and to, spread, hold minutes, hours from and to and quiet minutes. A rule that uses none of
    // the last seven is written with six fields, any other with all thirteen, which is why a spot
    // rule ends in a bar: its quiet field is empty.
    const struct {
        const char* text;
        AlarmRule rule;
    } cases[] = {
        { "Tarifa|15|25|SW|W|1", Rule("Tarifa", 15, 25, SW, W) },
        { "|30||||1", Rule("", 30, std::nullopt, std::nullopt, std::nullopt) },
        { "Île de Ré|0|0.1|NNW|NNE|0", Rule("Île de Ré", 0, 0.1, NNW, NNE, false) },
        { "Cape Town, \"Harbour\"; pier|16.5||N|N|1", Rule("Cape Town, \"Harbour\"; pier", 16.5, {}, N, N) },
        { "Sandy Point|12.345678|99.5|E|NW|1", Rule("Sandy Point", 12.345678, 99.5, E, NW) },
        // A rule that cannot match has the stored form all the same: the file is read for form only.
        { "Tarifa|25|15|||1", Rule("Tarifa", 25, 15, {}, {}) },
        { "Tarifa|15|25|SW|W|1|20||6|20|09:00|20:00|",
            Spot(Rule("Tarifa", 15, 25, SW, W), 20, {}, 6, 20, QTime(9, 0), QTime(20, 0)) },
        { "|12||||0|14|30.5|||22:00|06:30|",
            Spot(Rule("", 12, {}, {}, {}, false), 14, 30.5, {}, 0, QTime(22, 0), QTime(6, 30)) },
        { "Tarifa|0||||1|||||||45", Quiet(Rule("Tarifa", 0, {}, {}, {}), 45) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Filled beforehand to show that a successful parse leaves the caller's text alone.
        QString why = QStringLiteral("unchanged");
        const std::optional<AlarmRule> rule = ParseAlarmRule(QString::fromUtf8(c.text), &why);
        // Ends the test at once on failure, since the next line would read an optional that holds
        // nothing.
        ASSERT_TRUE(rule.has_value());
        EXPECT_EQ(*rule, c.rule);
        EXPECT_EQ(why, u"unchanged");
        EXPECT_EQ(AlarmRuleText(c.rule), QString::fromUtf8(c.text));
    }
}

// A speed typed in another unit becomes a number of knots with many digits, and the stored text
// must keep enough of them to give the same rule back, or a rule would change by being saved and
// loaded.
TEST(AlarmRule, speedsConvertedFromEveryUnit_readBackExactly)
{
    for (const SpeedUnit unit : { SpeedUnit::Knots, SpeedUnit::MetresPerSecond, SpeedUnit::KilometresPerHour,
             SpeedUnit::MilesPerHour, SpeedUnit::Beaufort }) {
        // The extremes are sizes at which number formatting tends to switch to an exponent, and
        // 100.0 / 3 has no finite decimal form. In Beaufort the large values all end at the lowest
        // speed of force 12.
        for (const double shown : { 0.00001, 0.1, 7.7, 12.3, 33.3, 100.0 / 3, 1e22 }) {
            SCOPED_TRACE(testing::Message() << UnitName(unit).toStdString() << " " << shown);
            const AlarmRule rule = Rule("A", KnotsOfShownSpeed(shown, unit),
                KnotsOfShownSpeed(shown * 2, unit), std::nullopt, std::nullopt);
            const QString text = AlarmRuleText(rule);
            // The station is called A, so an e in the text could only come from a number written
            // with an exponent, which the parser refuses.
            EXPECT_FALSE(text.contains(u'e')) << text.toStdString();
            const std::optional<AlarmRule> back = ParseAlarmRule(text);
            ASSERT_TRUE(back.has_value()) << text.toStdString();
            EXPECT_EQ(*back, rule) << text.toStdString();
        }
    }
}

TEST(AlarmRule, blanksAroundFieldsAndTheCaseOfDirections_areNoPartOfTheRule)
{
    // The third field holds nothing but blanks and counts as empty, so the rule has no upper
    // speed.
    const std::optional<AlarmRule> rule = ParseAlarmRule(QStringLiteral(" Tarifa | 15 |  | sw | nnW | 0 "));
    ASSERT_TRUE(rule.has_value());
    EXPECT_EQ(*rule, Rule("Tarifa", 15, std::nullopt, SW, NNW, false));
}

// Each text breaks the form in one place, so that the reason given must name that field. The form
// is strict where number parsers are often lenient: a plus sign, an exponent, inf, nan and a
// decimal comma are all refused, and hours need two digits, so 9:00 fails where 09:00 passes. A
// bar within a station name makes one field too many, and twelve fields are as wrong as seven.
TEST(AlarmRule, textNotOfTheForm_isRefusedWithWhy)
{
    const struct {
        const char* text;
        const char* why;
    } cases[] = {
        { "", "not six or thirteen fields between bars" },
        { "Tarifa|15|25|SW|W", "not six or thirteen fields between bars" },
        { "Tarifa|15|25|SW|W|1|", "not six or thirteen fields between bars" },
        { "Tarifa|Pipe|15|25|SW|W|1", "not six or thirteen fields between bars" },
        { "|||||1", "the speed from is not a number of 0 or more" },
        { "|-5||||1", "the speed from is not a number of 0 or more" },
        { "|+5||||1", "the speed from is not a number of 0 or more" },
        { "|1e3||||1", "the speed from is not a number of 0 or more" },
        { "|inf||||1", "the speed from is not a number of 0 or more" },
        { "|nan||||1", "the speed from is not a number of 0 or more" },
        { "|15,5||||1", "the speed from is not a number of 0 or more" },
        { "|1.2.3||||1", "the speed from is not a number of 0 or more" },
        { "|.||||1", "the speed from is not a number of 0 or more" },
        { "|15 kts||||1", "the speed from is not a number of 0 or more" },
        { "|15|x|||1", "the speed to is not a number of 0 or more" },
        { "|15|-1|||1", "the speed to is not a number of 0 or more" },
        { "|15||SW||1", "the sector has one end only" },
        { "|15|||W|1", "the sector has one end only" },
        { "|15||SWW|W|1", "a direction is not one of the 16 points" },
        { "|15||SW|West|1", "a direction is not one of the 16 points" },
        { "|15||||", "enabled is not 1 or 0" },
        { "|15||||2", "enabled is not 1 or 0" },
        { "|15||||yes", "enabled is not 1 or 0" },
        { "|15||||true", "enabled is not 1 or 0" },
        { "Tarifa|15|25|SW|W|1||||||", "not six or thirteen fields between bars" },
        { "|15||||1|x||||||", "the gust from is not a number of 0 or more" },
        { "|15||||1|20|-1|||||", "the gust to is not a number of 0 or more" },
        { "|15||||1||30|||||", "the gust to has no gust from" },
        { "|15||||1|||6e0||||", "the gust spread is not a number of 0 or more" },
        { "|15||||1||||-5|||", "the hold minutes are not a whole number of 0 or more" },
        { "|15||||1||||2.5|||", "the hold minutes are not a whole number of 0 or more" },
        { "|15||||1||||99999999999|||", "the hold minutes are not a whole number of 0 or more" },
        { "|15||||1|||||09:00||", "the hours have one end only" },
        { "|15||||1|||||9:00|20:00|", "an hour is not of the form HH:MM" },
        { "|15||||1|||||09:00|24:00|", "an hour is not of the form HH:MM" },
        { "|15||||1|||||09:00|20:00:00|", "an hour is not of the form HH:MM" },
        { "Tarifa|0||||1|||||||0", "the quiet minutes are not a whole number of 1 or more" },
        { "Tarifa|0||||1|||||||+30", "the quiet minutes are not a whole number of 1 or more" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Empty at the start of each pass, so a reason left from the case before cannot satisfy
        // the check.
        QString why;
        EXPECT_FALSE(ParseAlarmRule(QString::fromUtf8(c.text), &why).has_value());
        EXPECT_EQ(why, QString::fromUtf8(c.why));
        // The reason is optional, and the refusal must be the same for a caller that does not ask
        // for it.
        EXPECT_FALSE(ParseAlarmRule(QString::fromUtf8(c.text)).has_value());
    }
}

// These rules are well formed but some could never match. Equal speeds are a valid range, so 15 to
// 15 has no problem while 15.1 to 15 has one. A sector may pass through north, as NW to NNE does
// from 14 round to 1, but it needs both ends. Being switched off does not excuse a rule from the
// check.
TEST(AlarmRule, ruleThatCannotMatch_saysWhy_andOneThatCanSaysNothing)
{
    const struct {
        AlarmRule rule;
        const char* problemHolds; // empty: no problem
    } cases[] = {
        { Rule("A", 25, 15, {}, {}), "above" },
        { Rule("A", 15.1, 15, SW, W), "above" },
        { Rule("A", 15, {}, SW, {}), "empty sector" },
        { Rule("A", 15, {}, {}, W), "empty sector" },
        { Rule("A", 15, 15, {}, {}), "" },
        { Rule("A", 40, {}, {}, {}), "" },
        { Rule("", 0, 0, W, W), "" },
        { Rule("A", 15, 25, NW, NNE), "" },
        { Rule("A", 25, 15, {}, {}, false), "above" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(AlarmRuleText(c.rule).toStdString());
        const QString problem = AlarmRuleProblem(c.rule);
        // The empty case needs its own branch: every string contains the empty one, so the check
        // below would pass whatever the problem said.
        if (*c.problemHolds == 0) {
            EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
        } else {
            EXPECT_TRUE(problem.contains(QLatin1String(c.problemHolds))) << problem.toStdString();
        }
    }
}

// Rules hold knots and are shown converted, to one decimal: 10 knots read 5.1m/s, 18.5km/h or
// 11.5mph. In Beaufort a speed is shown as the force it belongs to, so 10.5 to 21.5 knots becomes
// F4 to F6. An empty station reads as any station, and a missing upper speed as "or more".
TEST(AlarmRule, description_givesTheRuleInTheShownUnit)
{
    const struct {
        AlarmRule rule;
        SpeedUnit unit;
        const char* text;
    } cases[] = {
        { Rule("Tarifa", 15, 25, SW, W), SpeedUnit::Knots, "Tarifa: 15.0 to 25.0kts from SW to W" },
        { Rule("", 30, {}, {}, {}), SpeedUnit::Knots, "Any station: 30.0kts or more, any direction" },
        { Rule("Tarifa", 15, 25, {}, {}, false), SpeedUnit::Knots,
            "Tarifa: 15.0 to 25.0kts, any direction (off)" },
        { Rule("Tarifa", 10, {}, NW, NNE), SpeedUnit::MetresPerSecond,
            "Tarifa: 5.1m/s or more from NW to NNE" },
        { Rule("", 10, 20, E, E), SpeedUnit::KilometresPerHour, "Any station: 18.5 to 37.0km/h from E to E" },
        { Rule("", 10, {}, {}, {}), SpeedUnit::MilesPerHour, "Any station: 11.5mph or more, any direction" },
        { Rule("Tarifa", 10.5, 21.5, SW, W), SpeedUnit::Beaufort, "Tarifa: F4 to F6 from SW to W" },
        { Rule("", 16.5, {}, {}, {}, false), SpeedUnit::Beaufort,
            "Any station: F5 or more, any direction (off)" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(AlarmRuleDescription(c.rule, c.unit), QString::fromUtf8(c.text));
    }
}

// Starts from the stored text and so runs the parser and the description together. Parts that a
// rule leaves open are left out of its description, and a quiet rule is described by its minutes
// and hours without any wind.
TEST(AlarmRule, descriptionOfAStoredRule_isTodaysForSixFields_andAddsTheSpotAndQuietFields)
{
    const struct {
        const char* stored;
        SpeedUnit unit;
        const char* text;
    } cases[] = {
        { "Tarifa|15|25|SW|W|1", SpeedUnit::Knots, "Tarifa: 15.0 to 25.0kts from SW to W" },
        { "|30||||0", SpeedUnit::Beaufort, "Any station: F7 or more, any direction (off)" },
        { "Tarifa|15|25|SW|W|1|||6|20|09:00|20:00|", SpeedUnit::Knots,
            "Tarifa: 15.0 to 25.0kts from SW to W, gusts within 6.0kts, for 20 min, 09:00\u201320:00" },
        { "Tarifa|15|25|SW|W|1|18|30|||||", SpeedUnit::Knots,
            "Tarifa: 15.0 to 25.0kts from SW to W, gusts 18.0 to 30.0kts" },
        { "|14||||0|18||5||22:00|06:30|", SpeedUnit::Knots,
            "Any station: 14.0kts or more, any direction, gusts 18.0kts or more and within 5.0kts, "
            "22:00\u201306:30 (off)" },
        { "Tarifa|10|20|||1|20|30|4|15|||", SpeedUnit::MetresPerSecond,
            "Tarifa: 5.1 to 10.3m/s, any direction, gusts 10.3 to 15.4m/s and within 2.1m/s, for 15 min" },
        { "Tarifa|10||||1|20||4||||", SpeedUnit::KilometresPerHour,
            "Tarifa: 18.5km/h or more, any direction, gusts 37.0km/h or more and within 7.4km/h" },
        { "Tarifa|10||||1|20|30|||||", SpeedUnit::MilesPerHour,
            "Tarifa: 11.5mph or more, any direction, gusts 23.0 to 34.5mph" },
        // A difference of forces is no speed: the spread stays in knots.
        { "Tarifa|10.5|21.5|SW|W|1|16.5|27.5|6|20|||", SpeedUnit::Beaufort,
            "Tarifa: F4 to F6 from SW to W, gusts F5 to F7 and within 6.0kts, for 20 min" },
        { "Tarifa|0||||1|||||||45", SpeedUnit::Knots, "Tarifa: no new observation for 45 min" },
        { "|0||||0|||||07:00|21:00|90", SpeedUnit::Beaufort,
            "Any station: no new observation for 90 min, 07:00\u201321:00 (off)" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        const std::optional<AlarmRule> rule = ParseAlarmRule(QString::fromUtf8(c.stored));
        ASSERT_TRUE(rule.has_value());
        EXPECT_EQ(AlarmRuleDescription(*rule, c.unit), QString::fromUtf8(c.text));
    }
}

// Checks the fault's code and its wording side by side, so the two cannot drift apart. Where a
// rule has several faults, the case fixes which is named: a speed range before a gust range, a
// gust range before the hours, and half a sector before a gust below the speed.
TEST(AlarmRule, spotRuleThatCannotMatch_namesItsFault_andOneThatCanNone)
{
    // The base for most cases, with a mean of 15 to 25. A gust is at least its mean, so a gust
    // limit of 14.9 can never be met while 15 can. With a spread of 6 the highest possible gust is
    // 25 + 6 = 31, so gusts from 31 are possible and from 31.1 are not.
    const AlarmRule wind = Rule("A", 15, 25, {}, {});
    const struct {
        AlarmRule rule;
        AlarmRuleFault fault;
        const char* problemHolds;
    } cases[] = {
        { Spot(wind, 30, 20, {}, 0, {}, {}), AlarmRuleFault::GustRange, "gust from is above the gust to" },
        { Spot(wind, 20, 20, {}, 0, {}, {}), AlarmRuleFault::None, "" },
        { Spot(wind, 10, 14.9, {}, 0, {}, {}), AlarmRuleFault::GustBelowSpeed, "never below its mean" },
        { Spot(wind, 10, 15, {}, 0, {}, {}), AlarmRuleFault::None, "" },
        { Spot(wind, 31.1, {}, 6, 0, {}, {}), AlarmRuleFault::GustBeyondSpread, "spread" },
        { Spot(wind, 31, {}, 6, 0, {}, {}), AlarmRuleFault::None, "" },
        // Without a spread or a speed to, a gust may lie any way above its mean.
        { Spot(wind, 60, {}, {}, 0, {}, {}), AlarmRuleFault::None, "" },
        { Spot(Rule("A", 15, {}, {}, {}), 60, {}, 6, 0, {}, {}), AlarmRuleFault::None, "" },
        { Spot(wind, {}, {}, 0, 0, {}, {}), AlarmRuleFault::None, "" },
        { Spot(wind, {}, {}, {}, 600, {}, {}), AlarmRuleFault::None, "" },
        { Spot(wind, {}, {}, {}, 0, QTime(9, 0), QTime(9, 0)), AlarmRuleFault::Hours, "no time at all" },
        { Spot(wind, {}, {}, {}, 0, QTime(22, 0), QTime(6, 0)), AlarmRuleFault::None, "" },
        { Spot(wind, {}, {}, {}, 0, QTime(0, 0), QTime(0, 1)), AlarmRuleFault::None, "" },
        // The speed's own faults come first.
        { Spot(Rule("A", 25, 15, {}, {}), 30, 20, {}, 0, QTime(9, 0), QTime(9, 0)),
            AlarmRuleFault::SpeedRange, "speed from" },
        { Spot(wind, 30, 20, {}, 0, QTime(9, 0), QTime(9, 0)), AlarmRuleFault::GustRange, "gust from" },
        { Spot(Rule("A", 15, {}, SW, {}), 10, 12, {}, 0, {}, {}), AlarmRuleFault::Sector, "empty sector" },
        // A quiet-station rule looks at no wind, only at its hours.
        { Quiet(Rule("A", 25, 15, SW, {}), 45), AlarmRuleFault::None, "" },
        { Quiet(Spot(Rule("A", 0, {}, {}, {}), {}, {}, {}, 0, QTime(7, 0), QTime(7, 0)), 45),
            AlarmRuleFault::Hours, "no time at all" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(AlarmRuleText(c.rule).toStdString());
        EXPECT_EQ(AlarmRuleFaultOf(c.rule), c.fault);
        const QString problem = AlarmRuleProblem(c.rule);
        if (*c.problemHolds == 0) {
            EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
        } else {
            EXPECT_TRUE(problem.contains(QLatin1String(c.problemHolds))) << problem.toStdString();
        }
    }
    // Speeds typed in another unit and converted to knots still meet at the spread's edge.
    const SpeedUnit kmh = SpeedUnit::KilometresPerHour;
    // In km/h the highest mean and the spread add up to the gust exactly, 10 + 1 = 11. Each is
    // converted to knots by itself, so the sum there may miss the converted 11 by a rounding
    // error, and that must not count as a fault.
    const AlarmRule edge = Spot(Rule("A", KnotsOfShownSpeed(5, kmh), KnotsOfShownSpeed(10, kmh), {}, {}),
        KnotsOfShownSpeed(11, kmh), {}, KnotsOfShownSpeed(1, kmh), 0, {}, {});
    EXPECT_EQ(AlarmRuleFaultOf(edge), AlarmRuleFault::None);
}

// A Beaufort force covers a range of speeds, and the lowest is taken. Forces between two whole
// numbers go up to the next, so 4.2 gives the 16.5 knots of force 5, and values outside the scale
// are held to its ends: 13 gives the 63.5 of force 12, and -1 gives 0.
TEST(AlarmRule, shownSpeed_inKnots_aBeaufortForceAsItsLowestSpeed)
{
    const struct {
        double shown;
        SpeedUnit unit;
        double knots;
    } cases[] = {
        { 15, SpeedUnit::Knots, 15 },
        { 12.5, SpeedUnit::Knots, 12.5 },
        { 10, SpeedUnit::MetresPerSecond, 19.438445 },
        { 18.52, SpeedUnit::KilometresPerHour, 10 },
        { 10, SpeedUnit::MilesPerHour, 8.689762 },
        { 0, SpeedUnit::Beaufort, 0 },
        { 1, SpeedUnit::Beaufort, 0.5 },
        { 4, SpeedUnit::Beaufort, 10.5 },
        { 5, SpeedUnit::Beaufort, 16.5 },
        { 12, SpeedUnit::Beaufort, 63.5 },
        { 4.2, SpeedUnit::Beaufort, 16.5 },
        { 13, SpeedUnit::Beaufort, 63.5 },
        { -1, SpeedUnit::Beaufort, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.shown << " " << UnitName(c.unit).toStdString());
        // The expected knots are written with at most six decimals, which sets the tolerance.
        EXPECT_NEAR(KnotsOfShownSpeed(c.shown, c.unit), c.knots, 1e-6);
    }
    // Each force's lowest speed is of that force, and anything below it of the force beneath.
    for (int force = 0; force <= 12; ++force) {
        SCOPED_TRACE(force);
        // Going to knots and back must give the same force, with no tolerance, since a rule that
        // starts at a force has to include that force's lowest speed.
        const double lowest = KnotsOfShownSpeed(force, SpeedUnit::Beaufort);
        EXPECT_EQ(BeaufortForce(lowest), force);
        if (force > 0) {
            // nextafter gives the largest double below the limit, so the border is tested with no
            // gap: 10.5 knots is force 4 and the number just under it force 3. Force 0 has nothing
            // beneath it and is passed over.
            EXPECT_EQ(BeaufortForce(std::nextafter(lowest, 0.0)), force - 1);
        }
    }
    // The other units come back as typed.
    for (const SpeedUnit unit :
        { SpeedUnit::MetresPerSecond, SpeedUnit::KilometresPerHour, SpeedUnit::MilesPerHour })
        EXPECT_NEAR(ConvertSpeed(KnotsOfShownSpeed(23.4, unit), unit), 23.4, 1e-9);
}
