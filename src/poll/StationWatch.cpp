/*
 * Turns recorded observations into station marks and alarm changes, keeping a running picture in
 * memory between calls. Each public method takes the settings first, because a changed frozen
 * count clears m_read and so forces a fresh read of the database. Once that read is done, a page's
 * observations go straight into m_health and m_latest, and m_alarms then judges them by the trust
 * that m_health gives. Alarm states are restored before a rule runs and are written back only when
 * they differ from m_written. A database exception is traced and ends the step, and the caller
 * gets what was worked out before it.
 */
#include "StationWatch.h"

#include <algorithm>

#include "analysis/AlarmRule.h"
#include "analysis/WindRose.h"
#include "core/Clock.h"
#include "core/Trace.h"
#include "db/AlarmStates.h"
#include "db/DaoException.h"
#include "db/DaoStatement.h"
#include "db/StationRuns.h"
#include "db/TimeKey.h"
#include "db/WindDatabase.h"
#include "settings/AppSettings.h"

WatchSettings WatchSettingsOf(const AppSettings& settings)
{
    WatchSettings watch;
    // The smaller count keeps begin() + watched inside the list when fewer rules are stored than
    // are watched.
    const auto watched = qsizetype(std::min(settings.AlarmRules.size(), WatchedAlarmRules));
    watch.rules.assign(settings.AlarmRules.begin(), settings.AlarmRules.begin() + watched);
    watch.limits.staleMinutes = settings.StaleMinutes;
    watch.limits.frozenCount = settings.FrozenCount;
    return watch;
}

// Runs at the start of each public call, so equal settings return at once and disturb neither the
// alarms nor the health kept so far.
void CStationWatch::TakeSettings(const WatchSettings& settings)
{
    if (m_hasSettings && settings == m_settings)
        return;
    // A rule that does not parse is only traced, numbered from 1. The whole list still goes to
    // SetRules, so positions there match those in the settings.
    for (std::size_t i = 0; i < settings.rules.size(); ++i) {
        QString why;
        if (!ParseAlarmRule(settings.rules[i], &why)) {
            Trace("Skipping alarm rule %d, '%s': %s\n", int(i + 1), qUtf8Printable(settings.rules[i]),
                qUtf8Printable(why));
        }
    }
    m_alarms.SetRules(settings.rules);
    m_alarms.SetStaleMinutes(settings.limits.staleMinutes);
    // Another count needs other observations than those kept.
    if (!m_hasSettings || settings.limits.frozenCount != m_settings.limits.frozenCount)
        m_read = false;
    m_health.SetLimits(settings.limits);
    // Replaced only now, because the test above compares the new frozen count with the old one.
    m_settings = settings;
    m_hasSettings = true;
}

// Works in two passes: the first notes each station's latest time and which stations moved, the
// second reads the observations of those into m_health. While m_read is false every station counts
// as moved and is read anew.
void CStationWatch::ReadLatest(CWindDatabase& data)
{
    CDaoDatabase& db = data.Connection();
    const CTimeKey key(db);
    CDaoStatement latest
        = db.Prepare(QStringLiteral("SELECT l.StationID, s.Station, l.%1 FROM LatestReadings l "
                                    "JOIN Station s ON s.StationID = l.StationID "
                                    "WHERE s.Station IS NOT NULL AND l.%1 IS NOT NULL")
                         .arg(key.Column()));
    struct Moved {
        std::int64_t id;
        QString station;
        // The latest observation known before, whose run the observations after it go on; none when the
        // run is read anew.
        std::optional<Instant> known;
    };
    std::vector<Moved> moved;
    while (latest.Step()) {
        if (!key.Holds(latest, 2))
            continue;
        const QString station = latest.ColumnText(1);
        const Instant time = key.Read(latest, 2);
        auto [place, added] = m_latest.try_emplace(station, time);
        if (added || place->second != time || !m_read) {
            // A run is continued only from a known, earlier instant of a seeded station. With
            // 10:00 known and 10:10 read, only the rows after 10:00 are added; with 09:50 read,
            // the time went backwards, so the run is read anew.
            const bool goesOn = m_read && !added && time > place->second && m_health.IsSeeded(station);
            moved.push_back(
                { latest.ColumnInt(0), station, goesOn ? std::optional(place->second) : std::nullopt });
        }
        // Stored after goesOn is worked out, which needs the previous instant.
        place->second = time;
        if (!m_newest || time > *m_newest)
            m_newest = time;
    }
    // When the limits need no observations the runs are not read, but m_latest above is still kept
    // for the stale and quiet checks.
    if (m_health.Needed() > 0) {
        // A stuck station's run grows by a row a page: only its first look goes back along it.
        CStationRuns runs(db, key);
        for (const Moved& station : moved) {
            if (station.known) {
                for (const HealthObservation& observation : runs.After(station.id, *station.known))
                    m_health.Add(station.station, observation);
            } else {
                m_health.Seed(station.station, runs.LatestRun(station.id));
            }
        }
    }
    // Set last, so that an exception during a first read leaves it false and the next call starts
    // over.
    m_read = true;
}

// Health comes before alarms, since an observation's trust depends on it. raised is assigned only
// when the rules are run; otherwise it keeps what the caller passed in.
StationMarks CStationWatch::AfterPage(CWindDatabase& data, const WatchSettings& settings,
    const PageOutcome& page, std::vector<AlarmRaised>& raised)
{
    TakeSettings(settings);
    try {
        if (!m_read) {
            // The page is in the file already: reading the latest takes it in.
            ReadLatest(data);
        } else {
            for (const RecordedObservation& observation : page.observations) {
                HealthObservation health;
                health.time = observation.at;
                if (observation.knots)
                    health.knots = *observation.knots;
                if (observation.directionId)
                    health.directionId = *observation.directionId;
                m_health.Add(observation.station, health);
                auto [place, added] = m_latest.try_emplace(observation.station, observation.at);
                // A late report must not move a station back: with 10:10 held, one for 10:00
                // leaves 10:10.
                place->second = std::max(place->second, observation.at);
                if (!m_newest || observation.at > *m_newest)
                    m_newest = observation.at;
            }
        }
        // Must precede the test below, because m_written is empty until the states are read.
        ReadStates(data);
        // Without rules, and no state left to clear, the database is left as it was.
        if (m_alarms.HasRules() || !m_written.empty()) {
            std::vector<AlarmObservation> observations;
            observations.reserve(page.observations.size());
            for (const RecordedObservation& recorded : page.observations) {
                AlarmObservation observation;
                observation.station = recorded.station;
                observation.time = recorded.at;
                if (recorded.knots)
                    observation.knots = *recorded.knots;
                if (recorded.gust)
                    observation.gust = *recorded.gust;
                if (recorded.directionId) {
                    // An id without a name leaves direction and sector at their defaults.
                    if (const QString* name = data.DirectionName(*recorded.directionId)) {
                        observation.direction = *name;
                        observation.sector = CWindRose::SectorNamed(*name);
                    }
                }
                // Asked once the whole page is in m_health, so the answer is the station's at the
                // page's end and applies to all its observations in the page.
                observation.trusted = !m_health.FrozenSince(recorded.station);
                observations.push_back(std::move(observation));
            }
            // A file of many reports may give a station's in any order; a held run goes by instant.
            std::stable_sort(observations.begin(), observations.end(),
                [](const AlarmObservation& a, const AlarmObservation& b) { return a.time < b.time; });
            raised = m_alarms.Observe(observations);
            WriteStates(data);
        }
    } catch (const CDaoException& e) {
        Trace("Cannot watch the stations: %s\n", qUtf8Printable(e.m_strDescription));
    }
    return Marks();
}

// The flag is set last, so a read that throws is tried again at the next call.
void CStationWatch::ReadStates(CWindDatabase& data)
{
    if (m_statesRead)
        return;
    m_written = ReadAlarmStates(data.Connection());
    m_alarms.Restore(m_written);
    m_statesRead = true;
}

void CStationWatch::WriteStates(CWindDatabase& data)
{
    // Most pages change no state: only a change is written.
    std::vector<AlarmState> states = m_alarms.States();
    if (states != m_written) {
        // Takes both the old and the new states; m_written is replaced only afterwards, so states
        // whose write throws still differ and are written at the next chance.
        WriteAlarmStates(data.Connection(), m_written, states);
        m_written = std::move(states);
    }
}

// Takes the settings as a side effect, and CheckQuiet relies on this as its only call to
// TakeSettings.
bool CStationWatch::WatchesQuiet(const WatchSettings& settings)
{
    TakeSettings(settings);
    return m_alarms.HasQuietRules();
}

std::vector<QuietChange> CStationWatch::CheckQuiet(CWindDatabase& data, const WatchSettings& settings)
{
    std::vector<QuietChange> changes;
    if (!WatchesQuiet(settings))
        return changes;
    try {
        if (!m_read)
            ReadLatest(data);
        ReadStates(data);
        changes = m_alarms.CheckQuiet(m_latest, Clock::NowInstant());
        if (!changes.empty())
            WriteStates(data);
    } catch (const CDaoException& e) {
        Trace("Cannot watch the stations: %s\n", qUtf8Printable(e.m_strDescription));
    }
    return changes;
}

// Unlike AfterPage, reads the latest times even when m_read is set, since another program's rows
// never passed through m_health. The states are restored each time for the same reason, replacing
// those in memory.
StationMarks CStationWatch::Examine(CWindDatabase& data, const WatchSettings& settings)
{
    TakeSettings(settings);
    try {
        ReadLatest(data);
        m_written = ReadAlarmStates(data.Connection());
        m_alarms.Restore(m_written);
        m_statesRead = true;
    } catch (const CDaoException& e) {
        Trace("Cannot watch the stations: %s\n", qUtf8Printable(e.m_strDescription));
    }
    return Marks();
}

// Goes by m_latest, so a station without a known observation gets no entry, and neither does one
// with nothing to show.
StationMarks CStationWatch::Marks() const
{
    StationMarks marks;
    for (const auto& [station, latest] : m_latest) {
        StationMark mark;
        mark.alarms = m_alarms.AlarmsOf(station);
        // Shown as the instants' local times on this computer.
        if (IsStale(latest, m_newest, m_settings.limits))
            mark.staleSince = LocalOfInstant(latest);
        if (const std::optional<Instant> frozen = m_health.FrozenSince(station))
            mark.frozenSince = LocalOfInstant(*frozen);
        if (!mark.IsEmpty())
            marks.emplace(station, std::move(mark));
    }
    return marks;
}
