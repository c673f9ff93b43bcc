#pragma once

#include <cstdint>
#include <vector>

#include <QString>

#include "core/DateTime.h"

class CDaoDatabase;

// One reading of a station's history; NaN for a missing temperature or speed, -1 for a missing direction.
struct HistoryRow {
    DateTime obsTime;
    float airTemp;
    int windDirId;
    float windSpeed;
};

// One station's observations newest first, a page at a time. Each page goes on below the last row of the
// page before (keyset paging on the station's (StationID, ObsTime) index, with the row number to part equal
// times), so that rows recorded or deleted meanwhile neither repeat nor skip a row further down.
class CHistoryPages {
public:
    // The station by its name; a name the database does not know has no rows. Raises CDaoException.
    CHistoryPages(CDaoDatabase& db, const QString& station);

    // Up to count rows older than those given so far; fewer, and AtEnd, at the history's end.
    std::vector<HistoryRow> Next(int count);
    bool AtEnd() const { return m_atEnd; }

private:
    CDaoDatabase& m_db;
    std::int64_t m_stationId = 0;
    bool m_atEnd = false;
    bool m_started = false;
    // The key of the last row given: its time as stored and its row number.
    QString m_lastTime;
    std::int64_t m_lastRow = 0;
};
