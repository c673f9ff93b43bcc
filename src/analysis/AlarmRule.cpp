#include "AlarmRule.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <QStringList>

#include "WindRose.h"

namespace {
constexpr qsizetype kFieldCount = 6;
constexpr int kHighestForce = 12;

QString SpeedField(double knots)
{
    // The shortest fixed form that reads back as the same number; a double's needs at most a few hundred.
    char text[400];
    const auto written = std::to_chars(text, text + sizeof text, knots, std::chars_format::fixed);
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

bool Refuse(QString* why, const char* text)
{
    if (why)
        *why = QString::fromLatin1(text);
    return false;
}
} // namespace

std::optional<double> ReadAlarmSpeed(QStringView text)
{
    // Nothing but digits and a point, so that no sign, exponent, infinity or NaN reads as a speed.
    const QByteArray latin = text.trimmed().toLatin1();
    const qsizetype points = latin.count('.');
    const bool digitsOnly
        = std::all_of(latin.begin(), latin.end(), [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
    if (!digitsOnly || points > 1 || latin.size() == points)
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(latin.data(), latin.data() + latin.size(), value);
    if (error != std::errc() || end != latin.data() + latin.size())
        return std::nullopt;
    return value;
}

QString AlarmRuleText(const AlarmRule& rule)
{
    const QStringList fields { rule.station, SpeedField(rule.speedFrom),
        rule.speedTo ? SpeedField(*rule.speedTo) : QString(), SectorField(rule.sectorFrom),
        SectorField(rule.sectorTo), rule.enabled ? QStringLiteral("1") : QStringLiteral("0") };
    return fields.join(u'|');
}

std::optional<AlarmRule> ParseAlarmRule(const QString& text, QString* why)
{
    const QStringList fields = text.split(u'|');
    if (fields.size() != kFieldCount) {
        Refuse(why, "not six fields between bars");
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
    return rule;
}

QString AlarmRuleProblem(const AlarmRule& rule)
{
    if (rule.speedTo && rule.speedFrom > *rule.speedTo) {
        return QStringLiteral(
            "The speed from is above the speed to, so no wind can match the rule. Lower the "
            "speed from, raise the speed to, or leave the speed to empty for no upper limit.");
    }
    if (rule.sectorFrom.has_value() != rule.sectorTo.has_value()) {
        return QStringLiteral("A direction sector with one end only is an empty sector, so no wind can match "
                              "the rule. Choose both directions, or Any for both.");
    }
    return QString();
}

QString AlarmRuleDescription(const AlarmRule& rule, SpeedUnit unit)
{
    const QString station = rule.station.isEmpty() ? QStringLiteral("Any station") : rule.station;
    const QString speeds = rule.speedTo
        ? QStringLiteral("%1 to %2").arg(SpeedText(rule.speedFrom, unit), ShownSpeed(*rule.speedTo, unit))
        : QStringLiteral("%1 or more").arg(ShownSpeed(rule.speedFrom, unit));
    const QString directions = rule.sectorFrom && rule.sectorTo
        ? QStringLiteral(" from %1 to %2").arg(SectorField(rule.sectorFrom), SectorField(rule.sectorTo))
        : QStringLiteral(", any direction");
    return station + QStringLiteral(": ") + speeds + directions
        + (rule.enabled ? QString() : QStringLiteral(" (off)"));
}

double KnotsOfShownSpeed(double value, SpeedUnit unit)
{
    if (unit != SpeedUnit::Beaufort)
        return value / ConvertSpeed(1.0, unit);
    const int force = value > 0 ? int(std::min(std::ceil(value), double(kHighestForce))) : 0;
    // BeaufortForce rounds to whole knots halves up from whole thresholds, so every force begins on a half
    // knot: the first half knot of that force is its lowest speed.
    double knots = 0;
    while (BeaufortForce(knots) < force)
        knots += 0.5;
    return knots;
}
