/*
 * Turns alarm rules into their stored text and back, judges whether a rule can match at all, and
 * words it for people. Reading and judging are separate steps: ParseAlarmRule checks form only, so
 * a rule it accepts may still have a fault that AlarmRuleFaultOf finds and AlarmRuleProblem
 * explains. The small field readers serve the parser and are also open to other callers, which
 * keeps typed and stored values under the same rules. Rules hold knots throughout; a display unit
 * enters only in the description and in KnotsOfShownSpeed. The functions share no changing state
 * and need no order of calls.
 */
#include "AlarmRule.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <QStringList>

#include "WindRose.h"

namespace {
constexpr qsizetype kFieldCount = 6;
// The six plain fields and the seven that AlarmRuleText appends; a new stored field changes this
// count, the writer and ReadSpotFields together.
constexpr qsizetype kSpotFieldCount = 13;
// Caps the force that KnotsOfShownSpeed searches for, since its loop ends only at a force
// BeaufortForce can reach.
constexpr int kHighestForce = 12;

// to_chars ignores the locale and the fixed format writes no exponent, so ReadAlarmSpeed can read
// the result: 15.0 becomes "15".
QString SpeedField(double knots)
{
    // The shortest fixed form that reads back as the same number; a double's needs at most a few hundred.
    char text[400];
    const auto written = std::to_chars(text, text + sizeof text, knots, std::chars_format::fixed);
    // to_chars writes no terminating zero, so the length has to come from the end pointer.
    return QString::fromLatin1(text, written.ptr - text);
}

QString SectorField(const std::optional<int>& sector)
{
    return sector ? CWindRose::SectorName(*sector) : QString();
}

QString ShownSpeed(double knots, SpeedUnit unit)
{
    return SpeedText(knots, unit) + SpeedSuffix(unit);
}

// "15.0 to 25.0kts", "30.0kts or more".
QString RangeText(double from, const std::optional<double>& to, SpeedUnit unit)
{
    // With an upper limit the suffix follows that one only, so the unit appears once.
    return to ? QStringLiteral("%1 to %2").arg(SpeedText(from, unit), ShownSpeed(*to, unit))
              : QStringLiteral("%1 or more").arg(ShownSpeed(from, unit));
}

// Returns false every time, so that a check can give its reason and fail in one expression. The
// reason is dropped when why is null.
bool Refuse(QString* why, const char* text)
{
    if (why)
        *why = QString::fromLatin1(text);
    return false;
}

QString OptionalSpeedField(const std::optional<double>& knots)
{
    return knots ? SpeedField(*knots) : QString();
}

// Seconds are not stored, which is why AlarmRuleFaultOf compares hours and minutes only.
QString TimeField(const std::optional<QTime>& time)
{
    return time ? time->toString(QStringLiteral("HH:mm")) : QString();
}

// Fields 7 to 13 into the rule; false after saying why.
bool ReadSpotFields(const QStringList& fields, AlarmRule& rule, QString* why)
{
    const auto empty = [&](int field) { return fields[field].trimmed().isEmpty(); };
    // An empty field succeeds and leaves the optional unset. Indexes count from 0, so 6 is the
    // seventh field.
    const auto speed = [&](int field, std::optional<double>& knots, const char* refusal) {
        if (empty(field))
            return true;
        knots = ReadAlarmSpeed(fields[field]);
        return knots.has_value() || Refuse(why, refusal);
    };
    // The chain stops at the first refusal, so why names the first bad field. The rule may be
    // partly filled by then; ParseAlarmRule discards it.
    if (!speed(6, rule.gustFrom, "the gust from is not a number of 0 or more")
        || !speed(7, rule.gustTo, "the gust to is not a number of 0 or more")
        || !speed(8, rule.gustSpread, "the gust spread is not a number of 0 or more"))
        return false;
    if (rule.gustTo && !rule.gustFrom)
        return Refuse(why, "the gust to has no gust from");
    if (!empty(9)) {
        const std::optional<int> hold = ReadAlarmMinutes(fields[9]);
        if (!hold)
            return Refuse(why, "the hold minutes are not a whole number of 0 or more");
        rule.holdMinutes = *hold;
    }
    if (empty(10) != empty(11))
        return Refuse(why, "the hours have one end only");
    // The test above has made sure that both ends are present or both empty, so looking at one is
    // enough.
    if (!empty(10)) {
        rule.hoursFrom = ReadAlarmTime(fields[10]);
        rule.hoursTo = ReadAlarmTime(fields[11]);
        if (!rule.hoursFrom || !rule.hoursTo)
            return Refuse(why, "an hour is not of the form HH:MM");
    }
    if (!empty(12)) {
        rule.quietMinutes = ReadAlarmMinutes(fields[12]);
        // Zero is refused although ReadAlarmMinutes accepts it: a rule without a quiet watch has
        // no value here, not 0.
        if (!rule.quietMinutes || *rule.quietMinutes < 1)
            return Refuse(why, "the quiet minutes are not a whole number of 1 or more");
    }
    return true;
}
} // namespace

// Has to name the same seven fields that AlarmRuleText appends, or a rule using just the forgotten
// one would be stored without it. An optional holding 0 counts as used.
bool UsesSpotFields(const AlarmRule& rule)
{
    return rule.gustFrom || rule.gustTo || rule.gustSpread || rule.holdMinutes != 0 || rule.hoursFrom
        || rule.hoursTo || rule.quietMinutes;
}

std::optional<double> ReadAlarmSpeed(QStringView text)
{
    // Nothing but digits and a point, so that no sign, exponent, infinity or NaN reads as a speed.
    const QByteArray latin = text.trimmed().toLatin1();
    const qsizetype points = latin.count('.');
    const bool digitsOnly
        = std::all_of(latin.begin(), latin.end(), [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
    // Equal size and point count catches both the empty text (0 and 0) and a lone "." (1 and 1).
    // Characters outside Latin-1 have become "?" and fail the digit test.
    if (!digitsOnly || points > 1 || latin.size() == points)
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(latin.data(), latin.data() + latin.size(), value);
    // A number too large for a double is refused here through the error code, not turned into
    // infinity.
    if (error != std::errc() || end != latin.data() + latin.size())
        return std::nullopt;
    return value;
}

std::optional<int> ReadAlarmMinutes(QStringView text)
{
    // Digits only, so that no sign or blank inside reads as a count.
    const QByteArray latin = text.trimmed().toLatin1();
    int value = 0;
    const auto [end, error] = std::from_chars(latin.data(), latin.data() + latin.size(), value);
    // from_chars takes a minus for an int, so "-0" would pass as 0 without the test of the first
    // character; isEmpty comes before front, which needs a character. 2147483648 fails through the
    // error code.
    if (latin.isEmpty() || latin.front() == '-' || error != std::errc() || end != latin.data() + latin.size())
        return std::nullopt;
    return value;
}

std::optional<QTime> ReadAlarmTime(QStringView text)
{
    const QString trimmed = text.trimmed().toString();
    const QTime time = QTime::fromString(trimmed, QStringLiteral("HH:mm"));
    // The length test insists on two digits for the hour and the minute: "9:05" has four
    // characters and is refused.
    if (!time.isValid() || trimmed.size() != 5)
        return std::nullopt;
    return time;
}

// A rule for Tarifa from 15 knots with a gust spread of 6 and nothing else becomes
// "Tarifa|15||||1|||6||||". A hold of 0 is written as an empty field, which reads back as 0.
QString AlarmRuleText(const AlarmRule& rule)
{
    const QStringList fields { rule.station, SpeedField(rule.speedFrom),
        rule.speedTo ? SpeedField(*rule.speedTo) : QString(), SectorField(rule.sectorFrom),
        SectorField(rule.sectorTo), rule.enabled ? QStringLiteral("1") : QStringLiteral("0") };
    if (!UsesSpotFields(rule))
        return fields.join(u'|');
    const QStringList spot { OptionalSpeedField(rule.gustFrom), OptionalSpeedField(rule.gustTo),
        OptionalSpeedField(rule.gustSpread),
        rule.holdMinutes != 0 ? QString::number(rule.holdMinutes) : QString(), TimeField(rule.hoursFrom),
        TimeField(rule.hoursTo), rule.quietMinutes ? QString::number(*rule.quietMinutes) : QString() };
    return (fields + spot).join(u'|');
}

std::optional<AlarmRule> ParseAlarmRule(const QString& text, QString* why)
{
    // split keeps empty parts, so "|30||||1" still counts as six fields and positions stay fixed.
    const QStringList fields = text.split(u'|');
    if (fields.size() != kFieldCount && fields.size() != kSpotFieldCount) {
        Refuse(why, "not six or thirteen fields between bars");
        return std::nullopt;
    }
    AlarmRule rule;
    rule.station = fields[0].trimmed();

    const std::optional<double> from = ReadAlarmSpeed(fields[1]);
    if (!from) {
        Refuse(why, "the speed from is not a number of 0 or more");
        return std::nullopt;
    }
    rule.speedFrom = *from;
    if (!fields[2].trimmed().isEmpty()) {
        rule.speedTo = ReadAlarmSpeed(fields[2]);
        if (!rule.speedTo) {
            Refuse(why, "the speed to is not a number of 0 or more");
            return std::nullopt;
        }
    }

    const bool anyFrom = fields[3].trimmed().isEmpty();
    const bool anyTo = fields[4].trimmed().isEmpty();
    if (anyFrom != anyTo) {
        Refuse(why, "the sector has one end only");
        return std::nullopt;
    }
    if (!anyFrom) {
        rule.sectorFrom = CWindRose::SectorNamed(fields[3]);
        rule.sectorTo = CWindRose::SectorNamed(fields[4]);
        if (!rule.sectorFrom || !rule.sectorTo) {
            Refuse(why, "a direction is not one of the 16 points");
            return std::nullopt;
        }
    }

    const QString enabled = fields[5].trimmed();
    if (enabled != u"1" && enabled != u"0") {
        Refuse(why, "enabled is not 1 or 0");
        return std::nullopt;
    }
    rule.enabled = enabled == u"1";
    // Six-field text skips this step and leaves the spot fields at the defaults of AlarmRule.
    if (fields.size() == kSpotFieldCount && !ReadSpotFields(fields, rule, why))
        return std::nullopt;
    return rule;
}

// Returns the first fault in the order tested; a rule with several shows the next one once the
// first is mended.
AlarmRuleFault AlarmRuleFaultOf(const AlarmRule& rule)
{
    // A quiet-station rule looks at no wind.
    if (!rule.quietMinutes) {
        if (rule.speedTo && rule.speedFrom > *rule.speedTo)
            return AlarmRuleFault::SpeedRange;
        if (rule.sectorFrom.has_value() != rule.sectorTo.has_value())
            return AlarmRuleFault::Sector;
        if (rule.gustFrom && rule.gustTo && *rule.gustFrom > *rule.gustTo)
            return AlarmRuleFault::GustRange;
        // A gust is at least its mean and the mean at least speedFrom: from 20 knots, a gust to of
        // 18 is out of reach.
        if (rule.gustTo && *rule.gustTo < rule.speedFrom)
            return AlarmRuleFault::GustBelowSpeed;
        // Speeds typed in another unit reach knots a hair off, so a sum of them is given that much room.
        constexpr double kConversionRoom = 1e-9;
        // The strongest matching mean plus the spread bounds the gust: speed to 20 and spread 6
        // allow 26, so a gust from of 30 is a fault and 26 is not. Without a speed to there is no
        // such bound.
        if (rule.gustFrom && rule.speedTo && rule.gustSpread
            && *rule.gustFrom > *rule.speedTo + *rule.gustSpread + kConversionRoom)
            return AlarmRuleFault::GustBeyondSpread;
    }
    // Applies to quiet-station rules too. An end before the beginning is no fault; only equal
    // times are.
    if (rule.hoursFrom && rule.hoursTo && rule.hoursFrom->hour() == rule.hoursTo->hour()
        && rule.hoursFrom->minute() == rule.hoursTo->minute())
        return AlarmRuleFault::Hours;
    return AlarmRuleFault::None;
}

QString AlarmRuleProblem(const AlarmRule& rule)
{
    switch (AlarmRuleFaultOf(rule)) {
    case AlarmRuleFault::None:
        break;
    case AlarmRuleFault::SpeedRange:
        return QStringLiteral(
            "The speed from is above the speed to, so no wind can match the rule. Lower the "
            "speed from, raise the speed to, or leave the speed to empty for no upper limit.");
    case AlarmRuleFault::Sector:
        return QStringLiteral("A direction sector with one end only is an empty sector, so no wind can match "
                              "the rule. Choose both directions, or Any for both.");
    case AlarmRuleFault::GustRange:
        return QStringLiteral("The gust from is above the gust to, so no gust can match the rule. Lower the "
                              "gust from, raise the gust to, or leave the gust to empty for no upper limit.");
    case AlarmRuleFault::GustBelowSpeed:
        return QStringLiteral(
            "The gust to is below the speed from, and a gust is never below its mean, so no "
            "wind can match the rule. Raise the gust to, or lower the speed from.");
    case AlarmRuleFault::GustBeyondSpread:
        return QStringLiteral(
            "The gust from is more than the gusts' spread above the speed to, so no gust can "
            "be that strong and that close to its mean. Lower the gust from, raise the "
            "speed to, or widen the spread.");
    case AlarmRuleFault::Hours:
        return QStringLiteral("Hours that end when they begin are no time at all, so the rule can never "
                              "enter. Choose another end, or leave both hours empty for the whole day.");
    }
    return QString();
}

// A quiet watch replaces the whole wind part, while the hours and the "(off)" mark follow either
// kind of rule.
QString AlarmRuleDescription(const AlarmRule& rule, SpeedUnit unit)
{
    const QString station = rule.station.isEmpty() ? QStringLiteral("Any station") : rule.station;
    QString text = station + QStringLiteral(": ");
    if (rule.quietMinutes) {
        text += QStringLiteral("no new observation for %1 min").arg(*rule.quietMinutes);
    } else {
        const QString directions = rule.sectorFrom && rule.sectorTo
            ? QStringLiteral(" from %1 to %2").arg(SectorField(rule.sectorFrom), SectorField(rule.sectorTo))
            : QStringLiteral(", any direction");
        text += RangeText(rule.speedFrom, rule.speedTo, unit) + directions;
        QStringList gusts;
        if (rule.gustFrom)
            gusts << RangeText(*rule.gustFrom, rule.gustTo, unit);
        // The spread goes through AlarmSpreadUnit, so under Beaufort the range shows forces and
        // the spread shows knots.
        if (rule.gustSpread)
            gusts << QStringLiteral("within ") + ShownSpeed(*rule.gustSpread, AlarmSpreadUnit(unit));
        if (!gusts.isEmpty())
            text += QStringLiteral(", gusts ") + gusts.join(QStringLiteral(" and "));
        if (rule.holdMinutes != 0)
            text += QStringLiteral(", for %1 min").arg(rule.holdMinutes);
    }
    if (rule.hoursFrom && rule.hoursTo)
        text += QStringLiteral(", %1\u2013%2").arg(TimeField(rule.hoursFrom), TimeField(rule.hoursTo));
    return text + (rule.enabled ? QString() : QStringLiteral(" (off)"));
}

SpeedUnit AlarmSpreadUnit(SpeedUnit unit)
{
    return unit == SpeedUnit::Beaufort ? SpeedUnit::Knots : unit;
}

double KnotsOfShownSpeed(double value, SpeedUnit unit)
{
    // Dividing by what one knot shows as undoes the conversion, which holds for units proportional
    // to knots: where 1 knot shows as 1.852, 27.78 gives 15.
    if (unit != SpeedUnit::Beaufort)
        return value / ConvertSpeed(1.0, unit);
    // 4.2 becomes force 5; zero, negative values and NaN become 0. The cap comes before the cast,
    // so a huge value cannot overflow the int.
    const int force = value > 0 ? int(std::min(std::ceil(value), double(kHighestForce))) : 0;
    // BeaufortForce rounds to whole knots halves up from whole thresholds, so every force begins on a half
    // knot: the first half knot of that force is its lowest speed.
    double knots = 0;
    // Half knots are exact in binary, so the steps gather no rounding error; force 5 is reached
    // after 33 of them, at 16.5.
    while (BeaufortForce(knots) < force)
        knots += 0.5;
    return knots;
}
