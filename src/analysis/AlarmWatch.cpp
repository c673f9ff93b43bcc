#include "AlarmWatch.h"

#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "WindRose.h"

namespace {
// Points clockwise from one point to another, 0 to 15.
int Clockwise(int from, int to)
{
    const int points = CWindRose::SectorCount;
    return ((to - from) % points + points) % points;
}

bool HasSector(const AlarmRule& rule)
{
    return rule.sectorFrom && rule.sectorTo;
}

// Whether the point lies in the rule's sector widened by margin points on each side.
bool InSector(const AlarmRule& rule, int point, int margin)
{
    return Clockwise(*rule.sectorFrom - margin, point)
        <= Clockwise(*rule.sectorFrom, *rule.sectorTo) + 2 * margin;
}

bool Watches(const AlarmRule& rule, const QString& station)
{
    return rule.station.isEmpty() || rule.station == station;
}

// Whether an entry at this instant is held back by the last alarm.
bool HeldBack(const std::optional<Instant>& lastRaised, Instant time)
{
    return lastRaised && time - *lastRaised < CAlarmWatch::RepeatMinutes * 60LL;
}
} // namespace

bool AlarmMatches(const AlarmRule& rule, const AlarmObservation& observation)
{
    if (!observation.knots || *observation.knots < rule.speedFrom
        || (rule.speedTo && *observation.knots > *rule.speedTo))
        return false;
    return !HasSector(rule) || (observation.sector && InSector(rule, *observation.sector, 0));
}

bool AlarmClearlyOutside(const AlarmRule& rule, const AlarmObservation& observation)
{
    if (!observation.knots)
        return true;
    const double knots = *observation.knots;
    if (knots < rule.speedFrom - CAlarmWatch::LeaveMarginKnots
        || (rule.speedTo && knots > *rule.speedTo + CAlarmWatch::LeaveMarginKnots))
        return true;
    return HasSector(rule) && observation.sector && !InSector(rule, *observation.sector, 1);
}

void CAlarmWatch::SetRules(const std::vector<QString>& storedRules)
{
    // Looked up by text, so that many rules cost no more than reading them.
    std::unordered_map<QString, Watched*> kept;
    for (Watched& watched : m_rules)
        kept.emplace(watched.text, &watched);
    std::unordered_set<QString> taken;
    std::vector<Watched> rules;
    for (const QString& text : storedRules) {
        const std::optional<AlarmRule> rule = ParseAlarmRule(text);
        if (!rule || !rule->enabled || !taken.insert(text).second)
            continue;
        Watched watched { text, *rule, {} };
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
            || (!state.inAlarm && !state.lastRaised))
            continue;
        found->second->stations[state.station] = { state.inAlarm, state.lastRaised };
    }
}

std::vector<AlarmRaised> CAlarmWatch::Observe(const std::vector<AlarmObservation>& page)
{
    std::vector<AlarmRaised> raised;
    for (const AlarmObservation& observation : page) {
        if (!observation.trusted)
            continue;
        for (Watched& watched : m_rules) {
            if (!Watches(watched.rule, observation.station))
                continue;
            Standing& standing = watched.stations[observation.station];
            if (standing.inAlarm) {
                standing.inAlarm = !AlarmClearlyOutside(watched.rule, observation);
            } else if (AlarmMatches(watched.rule, observation)
                && !HeldBack(standing.lastRaised, observation.time)) {
                standing = { true, observation.time };
                raised.push_back({ observation.station, watched.text, observation.time, *observation.knots,
                    observation.direction, observation.gust });
            }
            // Out of alarm and past the repeat limit, the station stands as if never raised.
            if (!standing.inAlarm && !HeldBack(standing.lastRaised, observation.time))
                watched.stations.erase(observation.station);
        }
    }
    return raised;
}

std::vector<AlarmState> CAlarmWatch::States() const
{
    std::vector<AlarmState> states;
    for (const Watched& watched : m_rules) {
        for (const auto& [station, standing] : watched.stations)
            states.push_back({ watched.text, station, standing.inAlarm, standing.lastRaised });
    }
    return states;
}

std::vector<QString> CAlarmWatch::AlarmsOf(const QString& station) const
{
    std::vector<QString> texts;
    for (const Watched& watched : m_rules) {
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
