#pragma once

#include <optional>

#include <QString>
#include <QTime>

#include "Units.h"

// One wind alarm: a station (or any) whose observation's speed lies within from and to and whose direction
// lies within a sector of the 16 points. Speeds are knots whatever unit a person sees; sectors are the
// points N (0), NNE (1), ... NNW (15), from and to clockwise, wrapping through north.
// A spot rule adds, each optional: a gust range, the most a gust may exceed the mean, a time the match
// must hold, and the local hours in which the rule may enter. A quiet-station rule instead watches for a
// station that sends nothing new for quietMinutes; its wind fields are not used.
struct AlarmRule {
    QString station; // empty: any station
    double speedFrom = 0; // inclusive
    std::optional<double> speedTo; // inclusive; none: open
    std::optional<int> sectorFrom; // both or neither; neither: any direction
    std::optional<int> sectorTo;
    bool enabled = true;
    std::optional<double> gustFrom; // inclusive; none: no gust range
    std::optional<double> gustTo; // inclusive; none: open (only with gustFrom)
    std::optional<double> gustSpread; // the most a gust may exceed the mean, knots
    int holdMinutes = 0; // how long the match must hold, by instant; 0: at once
    std::optional<QTime> hoursFrom; // both or neither: the local hours outside which the rule does not enter
    std::optional<QTime> hoursTo;
    std::optional<int> quietMinutes; // a quiet-station rule: no new observation for this many minutes

    friend bool operator==(const AlarmRule&, const AlarmRule&) = default;
};

// The stored form "station|speed from|speed to|direction from|direction to|enabled", as in
// "Tarifa|15|25|SW|W|1" and "|30||||1": speeds in their shortest fixed form that reads back the same. A
// rule that uses any of the spot and quiet-station fields goes on with seven more, each empty when unused:
// "|gust from|gust to|gust spread|hold minutes|hours from|hours to|quiet minutes", as in
// "Tarifa|15|25|SW|W|1|||6|20|09:00|20:00|"; a rule without them keeps the six fields, so that earlier
// versions read it. A station holding "|" has no stored form; the alarms page refuses one.
QString AlarmRuleText(const AlarmRule& rule);
// Whether the rule uses any field beyond the six of a plain wind rule: gusts, hold, hours, quiet minutes.
bool UsesSpotFields(const AlarmRule& rule);

// Reads the stored form, checking its form only: six or thirteen fields, speeds numbers of 0 or more in
// the "C" locale (digits and one point at most; "to" may be empty, and so may every field after enabled),
// directions among the 16 names in any letter case (both or neither), enabled 1 or 0, a gust to only with
// a gust from, minutes whole numbers (quiet minutes 1 or more), hours "HH:MM" (both or neither); blanks
// around a field are no part of it. A station not in the database is fine, and so is a rule that cannot
// match. Nothing, with why in a few words ("enabled is not 1 or 0"), when the text is not of that form.
std::optional<AlarmRule> ParseAlarmRule(const QString& text, QString* why = nullptr);

// A speed as a rule's field holds it and the alarms page takes it: digits with one point at most, in the
// "C" locale whatever the user's is, blanks around them aside; nothing for anything else (a sign, an
// exponent, a comma).
std::optional<double> ReadAlarmSpeed(QStringView text);

// Minutes as a rule's field holds them: digits only, blanks around them aside; nothing for anything else
// or for more than an int holds.
std::optional<int> ReadAlarmMinutes(QStringView text);

// An hour of the day as "HH:MM", blanks around it aside; nothing for anything else.
std::optional<QTime> ReadAlarmTime(QStringView text);

// What keeps a rule from ever matching, so that the editor can take the person to the field at fault.
enum class AlarmRuleFault { None, SpeedRange, Sector, GustRange, GustBelowSpeed, GustBeyondSpread, Hours };
AlarmRuleFault AlarmRuleFaultOf(const AlarmRule& rule);

// Why the rule can never match (from above to; a sector given by one end only, which is an empty sector;
// a gust range that no gust of a matching mean reaches; hours that end when they begin), as sentences for
// the alarms page; empty when it can. A quiet-station rule is judged by its hours only.
QString AlarmRuleProblem(const AlarmRule& rule);

// The rule as the alarms page and the list's tooltip show it, speeds in unit: "Tarifa: 15.0 to 25.0kts
// from SW to W", "Any station: 30.0kts or more, any direction", then what a spot rule adds (", gusts 18.0
// to 30.0kts and within 6.0kts, for 20 min, 09:00–20:00"); "Tarifa: no new observation for 45 min" for a
// quiet-station rule; " (off)" after a disabled rule.
QString AlarmRuleDescription(const AlarmRule& rule, SpeedUnit unit);

// The unit of a gust's spread above the mean where speeds show in unit: knots for Beaufort, whose forces
// are no even steps, so that a difference of forces is no speed; unit itself otherwise.
SpeedUnit AlarmSpreadUnit(SpeedUnit unit);

// A speed typed in unit as the knots a rule stores; in Beaufort the lowest speed of that force as
// BeaufortForce counts it (F5: 16.5 kts), a fraction taken as the force above it and 12 the highest.
double KnotsOfShownSpeed(double value, SpeedUnit unit);
