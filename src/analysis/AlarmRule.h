#pragma once

#include <optional>

#include <QString>

#include "Units.h"

// One wind alarm: a station (or any) whose observation's speed lies within from and to and whose direction
// lies within a sector of the 16 points. Speeds are knots whatever unit a person sees; sectors are the
// points N (0), NNE (1), ... NNW (15), from and to clockwise, wrapping through north.
struct AlarmRule {
    QString station; // empty: any station
    double speedFrom = 0; // inclusive
    std::optional<double> speedTo; // inclusive; none: open
    std::optional<int> sectorFrom; // both or neither; neither: any direction
    std::optional<int> sectorTo;
    bool enabled = true;

    friend bool operator==(const AlarmRule&, const AlarmRule&) = default;
};

// The stored form "station|speed from|speed to|direction from|direction to|enabled", as in
// "Tarifa|15|25|SW|W|1" and "|30||||1": speeds in their shortest form that reads back the same.
QString AlarmRuleText(const AlarmRule& rule);

// Reads the stored form, checking its form only: six fields, speeds numbers of 0 or more ("to" may be
// empty), directions among the 16 names (both or neither), enabled 1 or 0. A station not in the database
// is fine. Nothing, with why in a few words, when the text is not of that form.
std::optional<AlarmRule> ParseAlarmRule(const QString& text, QString* why = nullptr);

// Why the rule can never match, as a sentence for the alarms page; empty when it can.
QString AlarmRuleProblem(const AlarmRule& rule);

// The rule as the alarms page and the list's tooltip show it, speeds in unit: "Tarifa: 15.0 to 25.0kts
// from SW to W", "Any station: 30.0kts or more, any direction", with " (off)" after a disabled rule.
QString AlarmRuleDescription(const AlarmRule& rule, SpeedUnit unit);

// A speed typed in unit as the knots a rule stores; in Beaufort the lowest speed of that force.
double KnotsOfShownSpeed(double value, SpeedUnit unit);
