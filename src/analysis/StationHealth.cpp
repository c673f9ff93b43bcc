/*
 * Judges whether a station's reports have stopped or its wind readings have stuck, and words both
 * findings in English. Stuck readings are found from a run of equal winds that Run::Add updates
 * one observation at a time, so no history needs to be kept; observations must therefore come
 * oldest first. Seed builds a station's run from its past, Add continues it, and FrozenSince tests
 * it against the current limits.
 */
#include "StationHealth.h"

namespace {
constexpr long long kSecondsPerMinute = 60;

const char* const kEnglishMonths[] = { "January", "February", "March", "April", "May", "June", "July",
    "August", "September", "October", "November", "December" };

// "14:30 22 December 2026": the day without a leading zero and the month's English name.
QString EnglishDateTime(const DateTime& time)
{
    // An invalid time has no month to look up, so it yields an empty text.
    if (!time.IsValid())
        return QString();
    const DateTimeFields fields = time.Fields();
    return QStringLiteral("%1:%2 %3 %4 %5")
        .arg(fields.hour, 2, 10, QLatin1Char('0'))
        .arg(fields.minute, 2, 10, QLatin1Char('0'))
        .arg(fields.day)
        .arg(QLatin1String(kEnglishMonths[fields.month - 1]))
        .arg(fields.year);
}

// A missing speed or direction equals nothing, not even another missing one, so gaps never build
// up a run.
bool SameWind(const HealthObservation& a, const HealthObservation& b)
{
    // Stored speeds are compared as they are; a sensor that sticks repeats its value to the last bit.
    return a.knots && b.knots && a.directionId && b.directionId && *a.knots == *b.knots
        && *a.directionId == *b.directionId;
}
} // namespace

bool IsStale(std::optional<Instant> latest, std::optional<Instant> newest, const HealthLimits& limits)
{
    if (limits.staleMinutes <= 0 || !latest || !newest)
        return false;
    // Age is measured against the newest instant given, not the clock. A limit of 60 minutes is
    // passed at 3601 seconds, not at 3600.
    return *newest - *latest > limits.staleMinutes * kSecondsPerMinute;
}

QString StaleText(const DateTime& latest)
{
    return QStringLiteral("No report since ") + EnglishDateTime(latest);
}

QString FrozenText(const DateTime& since)
{
    return QStringLiteral("Wind unchanged since ") + EnglishDateTime(since);
}

void CStationHealth::Run::Add(const HealthObservation& observation)
{
    if (last && SameWind(*last, observation)) {
        ++length;
    } else if (observation.knots && observation.directionId) {
        // A changed but complete wind is the first of its own run: 12, 12, 15 knots from one
        // direction gives lengths 1, 2, 1.
        length = 1;
        start = observation.time;
    } else {
        length = 0;
        start = 0;
    }
    // Stored even when incomplete, so that equal winds on either side of a gap do not join into
    // one run.
    last = observation;
}

std::optional<Instant> CStationHealth::Run::FrozenSince(int frozenCount) const
{
    // The order matters: a length of at least 1 guarantees that last exists and has a speed, and
    // the count is checked to be positive first. As speeds in a run are equal, the last one speaks
    // for all. Enough repeats within too short a span are not frozen.
    if (frozenCount <= 0 || length < frozenCount || *last->knots < FrozenKnots
        || last->time - start < FrozenSpanMinutes * kSecondsPerMinute)
        return std::nullopt;
    return start;
}

std::optional<Instant> FrozenSince(const std::deque<HealthObservation>& oldestFirst, int frozenCount)
{
    CStationHealth::Run run;
    for (const HealthObservation& observation : oldestFirst)
        run.Add(observation);
    return run.FrozenSince(frozenCount);
}

void CStationHealth::SetLimits(const HealthLimits& limits)
{
    m_limits = limits;
}

void CStationHealth::Seed(const QString& station, std::vector<HealthObservation> oldestFirst)
{
    Station& known = m_stations[station];
    // Starts afresh, so seeding again does not count the same observations twice. An empty history
    // still leaves the station seeded.
    known = Station();
    for (const HealthObservation& observation : oldestFirst)
        known.run.Add(observation);
    known.seeded = true;
}

bool CStationHealth::IsSeeded(const QString& station) const
{
    const auto found = m_stations.find(station);
    return found != m_stations.end() && found->second.seeded;
}

void CStationHealth::Add(const QString& station, const HealthObservation& observation)
{
    // Creates the station when it is unknown, but does not mark it as seeded.
    m_stations[station].run.Add(observation);
}

std::optional<Instant> CStationHealth::FrozenSince(const QString& station) const
{
    const auto found = m_stations.find(station);
    if (found == m_stations.end())
        return std::nullopt;
    // The count is applied when asked, so new limits take effect without seeding again.
    return found->second.run.FrozenSince(m_limits.frozenCount);
}
