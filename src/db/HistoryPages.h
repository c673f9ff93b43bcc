#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QString>

#include "core/DateTime.h"
#include "db/DaoStatement.h"
#include "db/TimeKey.h"

class CDaoDatabase;

// Where a reading lies in a station's history: the value of the file's time column (CTimeKey) exactly as
// stored, an instant or a local time's text, which is unique within a station in every layout.
struct HistoryKey {
    SqlValue time;
    bool operator==(const HistoryKey&) const = default;
};

// One reading of a station's history; NaN for a missing temperature, speed or gust, -1 for a missing
// direction.
struct HistoryRow {
    HistoryKey key;
    DateTime obsTime; // the local time of its instant on this computer; the stored text where it has none
    float airTemp;
    int windDirId;
    float windSpeed;
    float windGust;
};

// One station's observations, newest first by the file's time column, read a page at a time on either side
// of a row already read (keyset paging on the station's part of the key or index on that column), so that
// rows recorded or deleted meanwhile neither repeat nor skip a row next to those shown. Every page comes
// newest first. The column is the one of the file's layout when the pages are made.
class CHistoryPages {
public:
    // The station by its name; a name the database does not know has no rows. Raises CDaoException.
    CHistoryPages(CDaoDatabase& db, const QString& station);

    // Up to count rows older than below, the newest of the history without it.
    std::vector<HistoryRow> Older(const std::optional<HistoryKey>& below, int count);
    // Up to count rows newer than above: those just above it, not the newest of the history.
    std::vector<HistoryRow> Newer(const HistoryKey& above, int count);
    // The oldest count rows.
    std::vector<HistoryRow> Oldest(int count);
    // Up to count rows from the one at or just older than the time a fraction of the way from the newest
    // reading (0) to the oldest (1): a seek on the index that guesses a row's place from its time, as
    // steady recording makes it.
    std::vector<HistoryRow> FromFraction(double fraction, int count);
    // Up to count rows from the one at position (0 the newest), which walks the index as far: for a
    // worker, not for the user interface.
    std::vector<HistoryRow> FromPosition(std::int64_t position, int count);
    // How many readings the station has, by a walk of its part of the index: for a worker too.
    std::int64_t Count();

private:
    // The station, then the key's values, then the count, then an offset of 0 or more, are the statement's
    // parameters.
    std::vector<HistoryRow> Read(const char* sql, const std::vector<SqlValue>& key, int count, bool reversed,
        std::int64_t offset = -1);

    CDaoDatabase& m_db;
    CTimeKey m_time;
    std::int64_t m_stationId = 0;
    bool m_known = false;
    bool m_withGusts = false;
};
