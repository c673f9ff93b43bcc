#include "HistoryPages.h"

#include <algorithm>
#include <limits>

#include "db/DaoDatabase.h"

namespace {
constexpr float kMissing = std::numeric_limits<float>::quiet_NaN();

// Every query walks the index, forwards or backwards, without a sort: the row number is its last key part.
// The station is parameter 1 throughout.
constexpr char kColumns[] = "SELECT ObsTime, AirTemp, WindDirID, WindSpeed, rowid FROM Observations ";
constexpr char kNewest[] = "WHERE StationID = ? ORDER BY ObsTime DESC, rowid DESC LIMIT ?";
constexpr char kOlder[] = "WHERE StationID = ? AND (ObsTime, rowid) < (?, ?) "
                          "ORDER BY ObsTime DESC, rowid DESC LIMIT ?";
constexpr char kNewer[] = "WHERE StationID = ? AND (ObsTime, rowid) > (?, ?) "
                          "ORDER BY ObsTime ASC, rowid ASC LIMIT ?";
constexpr char kOldest[] = "WHERE StationID = ? ORDER BY ObsTime ASC, rowid ASC LIMIT ?";
constexpr char kAtOrBefore[] = "WHERE StationID = ? AND ObsTime <= ? ORDER BY ObsTime DESC, rowid DESC LIMIT ?";
constexpr char kOffset[] = "WHERE StationID = ? ORDER BY ObsTime DESC, rowid DESC LIMIT ? OFFSET ?";
// Each on its own, so that SQLite reads the end of the station's index part rather than all of it.
constexpr char kNewestTime[] = "SELECT max(ObsTime) FROM Observations WHERE StationID = ?";
constexpr char kOldestTime[] = "SELECT min(ObsTime) FROM Observations WHERE StationID = ?";
constexpr char kBetween[] = "SELECT datetime(julianday(?) - ? * (julianday(?) - julianday(?)))";
constexpr char kCount[] = "SELECT count(*) FROM Observations WHERE StationID = ?";
} // namespace

CHistoryPages::CHistoryPages(CDaoDatabase& db, const QString& station)
    : m_db(db)
{
    CDaoStatement find = m_db.Prepare(QStringLiteral("SELECT StationID FROM Station WHERE Station = ?"));
    find.BindText(1, station);
    if (find.Step()) {
        m_stationId = find.ColumnInt(0);
        m_known = true;
    }
}

std::vector<HistoryRow> CHistoryPages::Older(const std::optional<HistoryKey>& below, int count)
{
    if (!below)
        return Read(kNewest, {}, count, false);
    return Read(kOlder, { below->time, below->row }, count, false);
}

std::vector<HistoryRow> CHistoryPages::Newer(const HistoryKey& above, int count)
{
    return Read(kNewer, { above.time, above.row }, count, true);
}

std::vector<HistoryRow> CHistoryPages::Oldest(int count)
{
    return Read(kOldest, {}, count, true);
}

std::vector<HistoryRow> CHistoryPages::FromFraction(double fraction, int count)
{
    if (!m_known || count <= 0)
        return {};
    const auto time = [this](const char* sql) {
        CDaoStatement query = m_db.Prepare(QString::fromLatin1(sql));
        query.BindInt(1, m_stationId);
        return query.Step() && !query.ColumnIsNull(0) ? query.ColumnText(0) : QString();
    };
    const QString newest = time(kNewestTime);
    const QString oldest = time(kOldestTime);
    if (newest.isEmpty())
        return {};
    CDaoStatement between = m_db.Prepare(QString::fromLatin1(kBetween));
    between.BindText(1, newest);
    between.BindDouble(2, std::clamp(fraction, 0.0, 1.0));
    between.BindText(3, newest);
    between.BindText(4, oldest);
    const QString seek = between.Step() ? between.ColumnText(0) : newest;
    return Read(kAtOrBefore, { seek }, count, false);
}

std::vector<HistoryRow> CHistoryPages::FromPosition(std::int64_t position, int count)
{
    return Read(kOffset, {}, count, false, std::max<std::int64_t>(0, position));
}

std::int64_t CHistoryPages::Count()
{
    if (!m_known)
        return 0;
    CDaoStatement count = m_db.Prepare(QString::fromLatin1(kCount));
    count.BindInt(1, m_stationId);
    return count.Step() ? count.ColumnInt(0) : 0;
}

std::vector<HistoryRow> CHistoryPages::Read(
    const char* sql, const std::vector<SqlValue>& key, int count, bool reversed, std::int64_t offset)
{
    std::vector<HistoryRow> rows;
    if (!m_known || count <= 0)
        return rows;
    CDaoStatement page = m_db.Prepare(QString::fromLatin1(kColumns) + QString::fromLatin1(sql));
    int parameter = 1;
    page.BindInt(parameter++, m_stationId);
    for (const SqlValue& value : key)
        page.Bind(parameter++, value);
    page.BindInt(parameter++, count);
    if (offset >= 0)
        page.BindInt(parameter, offset);
    rows.reserve(std::size_t(count));
    while (page.Step()) {
        rows.push_back({ { page.ColumnText(0), page.ColumnInt(4) }, page.ColumnDateTime(0),
            page.ColumnIsNull(1) ? kMissing : float(page.ColumnDouble(1)),
            page.ColumnIsNull(2) ? -1 : int(page.ColumnInt(2)),
            page.ColumnIsNull(3) ? kMissing : float(page.ColumnDouble(3)) });
    }
    if (reversed)
        std::reverse(rows.begin(), rows.end());
    return rows;
}
