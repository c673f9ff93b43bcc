/*
 * Decides when a station enters and leaves alarm for a rule, and when a silent station counts as
 * quiet. SetRules and Restore prepare the state, in that order, since Restore drops states whose
 * rule is not set; Observe then advances the wind rules and CheckQuiet the quiet-station rules.
 * Both keep their progress in the same per-rule map of standings, where a missing station means
 * nothing is remembered of it. Entry and exit use different tests, AlarmMatches and
 * AlarmClearlyOutside, so a wind hovering at a limit does not raise alarm after alarm. States
 * gives back what Restore needs after a restart.
 */
#include "AlarmWatch.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "AlarmTexts.h"
#include "WindRose.h"

namespace {
// Points clockwise from one point to another, 0 to 15.
int Clockwise(int from, int to)
{
    const int points = CWindRose::SectorCount;
    // The remainder of a negative number is negative in C++, hence the second step: from 14 to 2
    // gives -12, then 4. It also takes in a from below 0, as InSector passes when it widens a
    // sector that starts at 0.
    return ((to - from) % points + points) % points;
}

bool HasSector(const AlarmRule& rule)
{
    return rule.sectorFrom && rule.sectorTo;
}

// Whether the point lies in the rule's sector widened by margin points on each side.
bool InSector(const AlarmRule& rule, int point, int margin)
{
    // Counts from the sector's start, so a sector across north needs no case of its own. For 14 to
    // 2, point 0 is 2 steps in and the width is 4. With margin 1 the start is 13 and the width 6,
    // so point 3 is still inside and point 4, 7 steps in, is not. Both ends must be set; callers
    // check HasSector first.
    return Clockwise(*rule.sectorFrom - margin, point)
        <= Clockwise(*rule.sectorFrom, *rule.sectorTo) + 2 * margin;
}

bool Watches(const AlarmRule& rule, const QString& station)
{
    return rule.station.isEmpty() || rule.station == station;
}

bool IsQuietRule(const AlarmRule& rule)
{
    return rule.quietMinutes.has_value();
}

bool UsesGust(const AlarmRule& rule)
{
    return rule.gustFrom || rule.gustSpread;
}

// Whether an entry at this instant is held back by the last alarm.
bool HeldBack(const std::optional<Instant>& lastRaised, Instant time)
{
    // Exactly 30 minutes after the last alarm is no longer held back. An observation older than
    // that alarm gives a negative difference and is.
    return lastRaised && time - *lastRaised < CAlarmWatch::RepeatMinutes * 60LL;
}
} // namespace

bool AlarmMatches(const AlarmRule& rule, const AlarmObservation& observation)
{
    // A rule without an upper speed is open at the top.
    if (!observation.knots || *observation.knots < rule.speedFrom
        || (rule.speedTo && *observation.knots > *rule.speedTo))
        return false;
    if (UsesGust(rule)) {
        if (!observation.gust)
            return false;
        const double gust = *observation.gust;
        if (rule.gustFrom && (gust < *rule.gustFrom || (rule.gustTo && gust > *rule.gustTo)))
            return false;
        // The spread is an upper bound only: with a speed of 15 and a spread of 8, a gust of 23
        // matches and one of 24 does not.
        if (rule.gustSpread && gust - *observation.knots > *rule.gustSpread)
            return false;
    }
    return !HasSector(rule) || (observation.sector && InSector(rule, *observation.sector, 0));
}

bool AlarmClearlyOutside(const AlarmRule& rule, const AlarmObservation& observation)
{
    if (!observation.knots)
        return true;
    const double knots = *observation.knots;
    // With a rule from 18 knots, a station in alarm stays in it at 16 and leaves below 16,
    // although entering takes 18. Failing any one limit by more than the margin is enough to
    // leave.
    if (knots < rule.speedFrom - CAlarmWatch::LeaveMarginKnots
        || (rule.speedTo && knots > *rule.speedTo + CAlarmWatch::LeaveMarginKnots))
        return true;
    if (observation.gust) {
        const double gust = *observation.gust;
        if (rule.gustFrom
            && (gust < *rule.gustFrom - CAlarmWatch::LeaveMarginKnots
                || (rule.gustTo && gust > *rule.gustTo + CAlarmWatch::LeaveMarginKnots)))
            return true;
        if (rule.gustSpread && gust - knots > *rule.gustSpread + CAlarmWatch::LeaveMarginKnots)
            return true;
    }
    return HasSector(rule) && observation.sector && !InSector(rule, *observation.sector, 1);
}

bool AlarmInHours(const AlarmRule& rule, Instant time)
{
    if (!rule.hoursFrom || !rule.hoursTo)
        return true;
    // The rule's hours are wall-clock times, so the instant is converted before the comparison.
    // Seconds are kept, but an exclusive end makes 21:59:59 the last second of hours that end at
    // 22:00.
    const DateTimeFields local = LocalOfInstant(time).Fields();
    return QuietHours { *rule.hoursFrom, *rule.hoursTo }.Contains(
        QTime(local.hour, local.minute, local.second));
}

std::int64_t CAlarmWatch::RunGapSeconds(const AlarmRule& rule) const
{
    // With a hold of 90 minutes and a stale limit of 60, the gap is 5400 seconds. At 3600,
    // observations 90 minutes apart would restart the run each time and never complete the hold.
    return std::max(m_staleMinutes, rule.holdMinutes) * 60LL;
}

void CAlarmWatch::SetRules(const std::vector<QString>& storedRules)
{
    // Looked up by text, so that many rules cost no more than reading them.
    std::unordered_map<QString, Watched*> kept;
    // These pointers lead into m_rules, which therefore has to stay untouched until the new list
    // is complete.
    for (Watched& watched : m_rules)
        kept.emplace(watched.text, &watched);
    std::unordered_set<QString> taken;
    std::vector<Watched> rules;
    for (const QString& text : storedRules) {
        const std::optional<AlarmRule> rule = ParseAlarmRule(text);
        // The text is recorded as taken only once the rule is readable and enabled. Taking each
        // text once also means its old standings are moved out no more than once.
        if (!rule || !rule->enabled || !taken.insert(text).second)
            continue;
        Watched watched { text, *rule, {} };
        // An unchanged text keeps its alarms, repeat limits and runs; a rule whose text was edited
        // starts with none.
        if (const auto found = kept.find(text); found != kept.end())
            watched.stations = std::move(found->second->stations);
        rules.push_back(std::move(watched));
    }
    m_rules = std::move(rules);
}

void CAlarmWatch::Restore(const std::vector<AlarmState>& states)
{
    std::unordered_map<QString, Watched*> byText;
    for (Watched& watched : m_rules) {
        watched.stations.clear();
        byText.emplace(watched.text, &watched);
    }
    for (const AlarmState& state : states) {
        const auto found = byText.find(state.rule);
        if (found == byText.end() || !Watches(found->second->rule, state.station)
            || (!state.inAlarm && !state.lastRaised && !state.runFrom))
            continue;
        Standing& standing = found->second->stations[state.station];
        // The run starts out empty and is filled in below only when both of its ends were kept and
        // the rule still has a hold.
        standing = { state.inAlarm, state.lastRaised, std::nullopt, 0 };
        if (state.runFrom && state.runLast && found->second->rule.holdMinutes > 0) {
            standing.runFrom = state.runFrom;
            standing.runLast = *state.runLast;
        }
    }
}

std::vector<AlarmRaised> CAlarmWatch::Observe(const std::vector<AlarmObservation>& page)
{
    std::vector<AlarmRaised> raised;
    for (const AlarmObservation& observation : page) {
        for (Watched& watched : m_rules) {
            const AlarmRule& rule = watched.rule;
            if (IsQuietRule(rule) || !Watches(rule, observation.station))
                continue;
            if (!observation.trusted) {
                // Untrusted readings change no alarm, but a held run they interrupt is not unbroken.
                if (rule.holdMinutes > 0) {
                    const auto found = watched.stations.find(observation.station);
                    if (found != watched.stations.end()) {
                        found->second.runFrom.reset();
                        // With the run gone, an entry that is neither in alarm nor within the
                        // repeat limit holds nothing more to remember.
                        if (!found->second.inAlarm && !HeldBack(found->second.lastRaised, observation.time))
                            watched.stations.erase(found);
                    }
                }
                continue;
            }
            // Creates a blank standing for a station not yet known; the erase at the end of the
            // loop removes it again if this observation leaves nothing to keep.
            Standing& standing = watched.stations[observation.station];
            if (standing.inAlarm) {
                // Leaving keeps lastRaised, which still limits the next entry. The observation
                // that ends an alarm cannot also raise one.
                standing.inAlarm = !AlarmClearlyOutside(rule, observation);
                standing.runFrom.reset();
            } else {
                const bool matches = AlarmMatches(rule, observation);
                // Stays true for a rule without a hold, which can enter on a single match.
                bool held = true;
                if (rule.holdMinutes > 0) {
                    if (!matches) {
                        standing.runFrom.reset();
                    } else if (!standing.runFrom
                        || observation.time - standing.runLast > RunGapSeconds(rule)) {
                        standing.runFrom = observation.time;
                        standing.runLast = observation.time;
                    } else {
                        // An observation older than the run's last one must not shorten the run.
                        standing.runLast = std::max(standing.runLast, observation.time);
                    }
                    // With a hold of 10 minutes, matches at 14:00, 14:05 and 14:10 make 600
                    // seconds, and the third one completes it.
                    held
                        = standing.runFrom && standing.runLast - *standing.runFrom >= rule.holdMinutes * 60LL;
                }
                // When only the hours or the repeat limit prevent the entry, the run is left
                // standing, so a held rule need not start its hold again once they allow it.
                if (matches && held && AlarmInHours(rule, observation.time)
                    && !HeldBack(standing.lastRaised, observation.time)) {
                    // Entering clears the run, so the hold has to be met anew after the alarm
                    // ends. The speed can be read without a check below because AlarmMatches fails
                    // without one.
                    standing = { true, observation.time, std::nullopt, 0 };
                    raised.push_back({ observation.station, watched.text, observation.time,
                        *observation.knots, observation.direction, observation.gust });
                }
            }
            // Out of alarm, past the repeat limit and in no run, the station stands as if never raised.
            if (!standing.inAlarm && !standing.runFrom && !HeldBack(standing.lastRaised, observation.time))
                watched.stations.erase(observation.station);
        }
    }
    return raised;
}

std::vector<QuietChange> CAlarmWatch::CheckQuiet(
    const std::unordered_map<QString, Instant>& latest, Instant now)
{
    std::vector<QuietChange> changes;
    for (Watched& watched : m_rules) {
        if (!IsQuietRule(watched.rule))
            continue;
        const int minutes = *watched.rule.quietMinutes;
        // An index rather than an iterator, since adding changes may reallocate the vector.
        const std::size_t first = changes.size();
        const auto check = [&](const QString& station, Instant at) {
            const auto found = watched.stations.find(station);
            if (found != watched.stations.end() && found->second.inAlarm) {
                // lastRaised holds the observation at which the station went quiet, so only a
                // later one brings it back; the same one seen again changes nothing. If the new
                // observation is itself too old, the station goes quiet again at the next check,
                // not in this one.
                if (at > found->second.lastRaised.value_or(at)) {
                    changes.push_back({ station, watched.text, minutes, true, at });
                    watched.stations.erase(found);
                }
            } else if (now - at > minutes * 60LL) {
                // Marking the station quiet is what keeps later checks from reporting it again.
                // With 45 minutes, an age of 2700 seconds is not yet quiet and 2701 is.
                watched.stations[station] = { true, at, std::nullopt, 0 };
                changes.push_back({ station, watched.text, minutes, false, at });
            }
        };
        if (!watched.rule.station.isEmpty()) {
            if (const auto found = latest.find(watched.rule.station); found != latest.end())
                check(found->first, found->second);
        } else {
            for (const auto& [station, at] : latest)
                check(station, at);
        }
        // The map of latest observations has no fixed order. Only this rule's own changes are
        // sorted, which leaves the rules' order intact.
        std::sort(changes.begin() + std::ptrdiff_t(first), changes.end(),
            [](const QuietChange& a, const QuietChange& b) { return a.station < b.station; });
    }
    return changes;
}

std::vector<AlarmState> CAlarmWatch::States() const
{
    std::vector<AlarmState> states;
    for (const Watched& watched : m_rules) {
        // The run's last instant is handed out only beside its first, since runLast means nothing
        // without runFrom.
        for (const auto& [station, standing] : watched.stations)
            states.push_back({ watched.text, station, standing.inAlarm, standing.lastRaised, standing.runFrom,
                standing.runFrom ? std::optional(standing.runLast) : std::nullopt });
    }
    return states;
}

std::vector<QString> CAlarmWatch::AlarmsOf(const QString& station) const
{
    std::vector<QString> texts;
    for (const Watched& watched : m_rules) {
        // A quiet-station rule uses inAlarm to mean quiet, so its standings must not be read as
        // wind alarms.
        if (IsQuietRule(watched.rule))
            continue;
        const auto found = watched.stations.find(station);
        if (found != watched.stations.end() && found->second.inAlarm)
            texts.push_back(watched.text);
    }
    return texts;
}

bool CAlarmWatch::HasRules() const
{
    return !m_rules.empty();
}

bool CAlarmWatch::HasQuietRules() const
{
    return std::any_of(m_rules.begin(), m_rules.end(), [](const Watched& w) { return IsQuietRule(w.rule); });
}
