#pragma once

#include <map>
#include <optional>
#include <vector>

#include <QString>

#include "AlarmRule.h"
#include "core/Instant.h"

// What the watch needs of one new observation.
struct AlarmObservation {
    QString station;
    Instant time;
    std::optional<double> knots; // none: no speed
    std::optional<int> sector; // the stored direction's point 0 (N) to 15 (NNW); none without one of them
    QString direction; // the stored direction's name, empty without one
    // False for a stale or frozen station: its readings neither raise nor end alarms.
    bool trusted = true;
    std::optional<double> gust; // knots; none: no gust reported
};

// Whether the observation lies within the rule: speed within from and to, both inclusive, and direction
// within the sector, both ends inclusive; without a direction it matches no rule that has a sector.
// The rule's station and enabled are not looked at.
bool AlarmMatches(const AlarmRule& rule, const AlarmObservation& observation);
// Whether the observation lies clearly outside the rule: no speed, a speed more than LeaveMarginKnots
// below from or above to, or a direction outside the sector widened by one point on each side. A missing
// direction is not clearly outside.
bool AlarmClearlyOutside(const AlarmRule& rule, const AlarmObservation& observation);

// One rule at one station, as kept between pages and across restarts.
struct AlarmState {
    QString rule; // the rule's stored text
    QString station;
    bool inAlarm = false;
    std::optional<Instant> lastRaised; // the observation's instant of the last alarm raised

    friend bool operator==(const AlarmState&, const AlarmState&) = default;
};

// An alarm raised: the station entered alarm for a rule with this observation.
struct AlarmRaised {
    QString station;
    QString rule; // stored text
    Instant time;
    double knots = 0;
    QString direction; // empty without one
    std::optional<double> gust; // knots; none when the observation has none
};

// Follows every enabled rule at every station, page by page. A station enters alarm for a rule when a
// trusted observation matches while it is not in alarm, and leaves only when a trusted observation lies
// clearly outside; after leaving it enters again at most once in RepeatMinutes of observation time per
// station and rule (an entry held back by that limit is raised by the first matching observation after
// it), measured between instants so that a change of the clocks neither shortens nor stretches it.
// Untrusted observations change nothing.
class CAlarmWatch {
public:
    static constexpr double LeaveMarginKnots = 2.0;
    static constexpr int RepeatMinutes = 30;

    // The rules by stored text, in order; texts that cannot be read are left out (the caller traces them),
    // and a text given twice counts once. States of rules no longer given, or disabled, are dropped.
    void SetRules(const std::vector<QString>& storedRules);
    // Replaces the states with those kept from before, as States() gave them; states of rules not set, or
    // of stations their rule does not watch, are dropped.
    void Restore(const std::vector<AlarmState>& states);
    // The page's new observations, in any order of stations, one per station; the alarms they raise, in
    // the page's order and for each observation in the rules' order.
    std::vector<AlarmRaised> Observe(const std::vector<AlarmObservation>& page);
    // Every state worth keeping, in the rules' order and by station: in alarm, or raised within
    // RepeatMinutes of the station's last observation seen.
    std::vector<AlarmState> States() const;
    // The stored texts of the rules the station is in alarm for, in the rules' order.
    std::vector<QString> AlarmsOf(const QString& station) const;
    // Whether any enabled rule is set.
    bool HasRules() const;

private:
    struct Standing {
        bool inAlarm = false;
        std::optional<Instant> lastRaised;
    };
    struct Watched {
        QString text;
        AlarmRule rule;
        // Only stations whose standing differs from never having been raised.
        std::map<QString, Standing> stations;
    };
    std::vector<Watched> m_rules; // the enabled ones
};
