#pragma once

#include <optional>
#include <unordered_map>
#include <vector>

#include <QString>

#include "Recorder.h"
#include "StationMarks.h"
#include "analysis/AlarmWatch.h"
#include "analysis/StationHealth.h"

struct AppSettings;
class CWindDatabase;

// What the recording side needs of the settings to watch the stations, taken on the user-interface thread.
struct WatchSettings {
    std::vector<QString> rules; // [Alarms] RuleN as stored, the watched ones
    HealthLimits limits;

    friend bool operator==(const WatchSettings&, const WatchSettings&) = default;
};
WatchSettings WatchSettingsOf(const AppSettings& settings);

// The stations' health and wind alarms, worked out on the recording side from what it records, or from
// what another program recorded, so that the user-interface thread only shows them. Each station's latest
// observations are read from the database once, then kept page by page. The alarms' states live in the
// database, so that whoever records next goes on from them.
class CStationWatch {
public:
    // After this side recorded a page: health from its observations, then the alarms its trusted
    // observations raise, the states written back. Gives every station's marks.
    StationMarks AfterPage(CWindDatabase& data, const WatchSettings& settings, const PageOutcome& page,
        std::vector<AlarmRaised>& raised);
    // The quiet-station rules against the wall clock's now, whether a page came or not: the stations that
    // went quiet or are back, the states written back. Nothing without such a rule.
    std::vector<QuietChange> CheckQuiet(CWindDatabase& data, const WatchSettings& settings);
    // Whether the settings hold a quiet-station rule that is watched.
    bool WatchesQuiet(const WatchSettings& settings);
    // What another program recorded: the stations whose latest observation moved are read again, and the
    // alarms' states are those the database keeps. Raises nothing.
    StationMarks Examine(CWindDatabase& data, const WatchSettings& settings);

private:
    void TakeSettings(const WatchSettings& settings);
    // Reads every station's latest time, and the observations of those that moved since the last read:
    // those after the latest one known, or the unchanged run they end with at a station's first read.
    void ReadLatest(CWindDatabase& data);
    StationMarks Marks() const;
    // Reads the states the database keeps once, and writes them back when they changed.
    void ReadStates(CWindDatabase& data);
    void WriteStates(CWindDatabase& data);

    WatchSettings m_settings;
    bool m_hasSettings = false;
    CAlarmWatch m_alarms;
    CStationHealth m_health;
    // Each station's latest observation's instant, and the newest of them all.
    std::unordered_map<QString, Instant> m_latest;
    std::optional<Instant> m_newest;
    bool m_read = false;
    bool m_statesRead = false;
    // The states as the database holds them since the last read or write.
    std::vector<AlarmState> m_written;
};
