#pragma once

#include <map>
#include <optional>
#include <unordered_map>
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

// Whether the observation lies within the rule: speed within from and to, both inclusive, direction
// within the sector, both ends inclusive, gust within the gust range, both inclusive, and the gust no more
// than the spread above the speed; without a direction it matches no rule that has a sector, without a
// gust none that has a gust range or a spread. The rule's station, enabled, hold and hours are not looked
// at.
bool AlarmMatches(const AlarmRule& rule, const AlarmObservation& observation);
// Whether the observation lies clearly outside the rule: no speed, a speed more than LeaveMarginKnots
// below from or above to, a gust as far outside the gust range, a gust more than the spread and the margin
// above the speed, or a direction outside the sector widened by one point on each side. A missing
// direction or gust is not clearly outside: a report that leaves it out says nothing of it.
bool AlarmClearlyOutside(const AlarmRule& rule, const AlarmObservation& observation);
// Whether the rule may enter at the instant: within its local hours on this computer, from inclusive, to
// exclusive, wrapping midnight when to is before from (equal ends hold no time); always without hours.
bool AlarmInHours(const AlarmRule& rule, Instant time);

// One rule at one station, as kept between pages and across restarts.
struct AlarmState {
    QString rule; // the rule's stored text
    QString station;
    bool inAlarm = false;
    std::optional<Instant> lastRaised; // the observation's instant of the last alarm raised; of a quiet
                                       // station, its latest observation's when it went quiet
    // A held rule's unbroken run of matching observations: its first and its last instant, both or neither.
    std::optional<Instant> runFrom = std::nullopt;
    std::optional<Instant> runLast = std::nullopt;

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

// A station watched by a quiet-station rule went quiet, or reported again after it did.
struct QuietChange {
    QString station;
    QString rule; // stored text
    int minutes = 0; // the rule's
    bool back = false;
    // Quiet: the station's latest observation's instant; back: the new one's.
    Instant latest = 0;

    friend bool operator==(const QuietChange&, const QuietChange&) = default;
};

// Follows every enabled rule at every station, page by page. A station enters alarm for a rule when a
// trusted observation matches while it is not in alarm, and leaves only when a trusted observation lies
// clearly outside; after leaving it enters again at most once in RepeatMinutes of observation time per
// station and rule (an entry held back by that limit is raised by the first matching observation after
// it), measured between instants so that a change of the clocks neither shortens nor stretches it.
// Untrusted observations change nothing, except that they break a held rule's run.
// A rule with a hold time enters at the first observation that ends an unbroken run of matching trusted
// observations at least that long, by instant; an untrusted observation, one that does not match and a gap
// between two observations longer than the stale limit (or the hold, when longer, so that two observations
// that far apart can always hold it) break the run. A rule with hours enters only within them, and leaves
// as any other.
// Quiet-station rules raise nothing from observations: CheckQuiet follows them.
class CAlarmWatch {
public:
    static constexpr double LeaveMarginKnots = 2.0;
    static constexpr int RepeatMinutes = 30;

    // The stale limit of the health settings that bounds the gap within a held run; 0 leaves the hold alone
    // to bound it.
    void SetStaleMinutes(int minutes) { m_staleMinutes = minutes; }

    // The rules by stored text, in order; texts that cannot be read are left out (the caller traces them),
    // and a text given twice counts once. States of rules no longer given, or disabled, are dropped.
    void SetRules(const std::vector<QString>& storedRules);
    // Replaces the states with those kept from before, as States() gave them; states of rules not set, or
    // of stations their rule does not watch, are dropped.
    void Restore(const std::vector<AlarmState>& states);
    // The page's new observations, in any order of stations, one per station; the alarms they raise, in
    // the page's order and for each observation in the rules' order.
    std::vector<AlarmRaised> Observe(const std::vector<AlarmObservation>& page);
    // The quiet-station rules against each station's latest observation's instant at the wall clock's now:
    // a station whose latest is more than the rule's minutes before now goes quiet once, and is back once
    // a later observation comes; a station not given is never seen and changes nothing. In the rules'
    // order, then by station.
    std::vector<QuietChange> CheckQuiet(const std::unordered_map<QString, Instant>& latest, Instant now);
    // Every state worth keeping, in the rules' order and by station: in alarm, raised within RepeatMinutes
    // of the station's last observation seen, in a held run, or quiet.
    std::vector<AlarmState> States() const;
    // The stored texts of the wind rules the station is in alarm for, in the rules' order.
    std::vector<QString> AlarmsOf(const QString& station) const;
    // Whether any enabled rule is set, and any enabled quiet-station rule.
    bool HasRules() const;
    bool HasQuietRules() const;

private:
    struct Standing {
        bool inAlarm = false; // of a quiet-station rule: quiet
        std::optional<Instant> lastRaised;
        std::optional<Instant> runFrom;
        Instant runLast = 0; // while runFrom
    };
    struct Watched {
        QString text;
        AlarmRule rule;
        // Only stations whose standing differs from never having been raised.
        std::map<QString, Standing> stations;
    };
    // The longest gap between two observations of a held run.
    std::int64_t RunGapSeconds(const AlarmRule& rule) const;

    std::vector<Watched> m_rules; // the enabled ones
    int m_staleMinutes = 60;
};
