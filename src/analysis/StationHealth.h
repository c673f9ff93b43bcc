#pragma once

#include <deque>
#include <optional>
#include <unordered_map>
#include <vector>

#include <QString>

#include "core/DateTime.h"
#include "core/Instant.h"

// What the list tells of a station's record beyond its readings, from [Display] StaleMinutes (default 60)
// and FrozenCount (default 12); 0 turns each off.
struct HealthLimits {
    int staleMinutes = 60;
    int frozenCount = 12;

    friend bool operator==(const HealthLimits&, const HealthLimits&) = default;
};

// The station's latest observation is older than the newest page by more than the limit, both instants;
// never when either is unknown.
bool IsStale(std::optional<Instant> latest, std::optional<Instant> newest, const HealthLimits& limits);
// "No report since 14:30 22 December 2026", in English whatever the locale.
QString StaleText(const DateTime& latest);
// "Wind unchanged since 12:30 22 December 2026".
QString FrozenText(const DateTime& since);

// One observation as health needs it.
struct HealthObservation {
    Instant time;
    std::optional<double> knots;
    std::optional<int> directionId; // the stored identifier, none without one
};

// Since when a station's wind has been frozen, from its latest observations, oldest first: its last
// frozenCount observations or more have the same speed and direction (both present), that unchanged run
// spans at least FrozenSpanMinutes and blows at least FrozenKnots (a calm night is not a fault). The span
// is the whole run's, not only its last frozenCount observations', so that pages ten minutes apart or
// closer do not hide a stuck sensor. Since is the first of the unchanged observations given. Nothing when
// the station is not frozen or frozenCount is 0.
inline constexpr int FrozenSpanMinutes = 120;
inline constexpr double FrozenKnots = 3.0;
std::optional<Instant> FrozenSince(const std::deque<HealthObservation>& oldestFirst, int frozenCount);

// Each station's unchanged run of latest observations, kept in memory page by page so that the frozen
// test needs no query.
class CStationHealth {
public:
    explicit CStationHealth(const HealthLimits& limits = HealthLimits())
        : m_limits(limits)
    { }
    void SetLimits(const HealthLimits& limits);
    const HealthLimits& Limits() const { return m_limits; }
    // How many latest observations a station needs for the frozen test.
    int Needed() const { return m_limits.frozenCount; }

    // Replaces what is known of the station, oldest first (the database's latest, at start).
    void Seed(const QString& station, std::vector<HealthObservation> oldestFirst);
    // Whether Seed has been given the station; Add alone does not seed it.
    bool IsSeeded(const QString& station) const;
    // A new observation of the station, later than those known.
    void Add(const QString& station, const HealthObservation& observation);
    std::optional<Instant> FrozenSince(const QString& station) const;

    // The unchanged run that a station's observations end with, which is all the frozen test needs.
    struct Run {
        std::optional<HealthObservation> last;
        int length = 0; // how many observations end unchanged, 0 when the last lacks speed or direction
        Instant start = 0; // the first of them, while length is not 0

        void Add(const HealthObservation& observation);
        std::optional<Instant> FrozenSince(int frozenCount) const;
    };

private:
    struct Station {
        Run run;
        bool seeded = false;
    };
    HealthLimits m_limits;
    std::unordered_map<QString, Station> m_stations;
};
