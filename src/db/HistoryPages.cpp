/*
 * Reads one station's observations in pages, each query being the shared column list joined to one
 * of the WHERE and ORDER BY endings below. The constructor looks up the station and what columns
 * the file has; the public methods then choose an ending, a key and a direction and leave the
 * binding and reading to Read. The key of a returned row, given back to Older or Newer, continues
 * the walk from that row. An unknown station yields empty pages and a count of 0.
 */
#include "HistoryPages.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "db/DaoDatabase.h"
#include "db/ObservationsRS.h"

namespace {
constexpr float kMissing = std::numeric_limits<float>::quiet_NaN();

// Every query walks the station's part of the key or index on the time column (%1), forwards or
// backwards, without a sort. The station is parameter 1 throughout. The instant, where the file has one,
// is what the row shows. A file of earlier versions has no gusts: %3 is NULL there.
constexpr char kColumns[] = "SELECT %1, AirTemp, WindDirID, WindSpeed, %3, ObsTime%2 FROM Observations ";
// The order of the "?" marks in these endings is the order in which Read binds: station, key,
// count, offset.
constexpr char kNewest[] = "WHERE StationID = ? ORDER BY %1 DESC LIMIT ?";
constexpr char kOlder[] = "WHERE StationID = ? AND %1 < ? ORDER BY %1 DESC LIMIT ?";
// Ascending, so that LIMIT keeps the rows next to the key. With times 1 to 9, key 4 and count 2 it
// finds 5 and 6, which Read turns round to 6, 5; descending would find 9 and 8.
constexpr char kNewer[] = "WHERE StationID = ? AND %1 > ? ORDER BY %1 ASC LIMIT ?";
constexpr char kOldest[] = "WHERE StationID = ? ORDER BY %1 ASC LIMIT ?";
// Unlike kOlder this includes the bound itself, so a seek to the oldest time still finds the
// oldest row.
constexpr char kAtOrBefore[] = "WHERE StationID = ? AND %1 <= ? ORDER BY %1 DESC LIMIT ?";
constexpr char kOffset[] = "WHERE StationID = ? ORDER BY %1 DESC LIMIT ? OFFSET ?";
// Each on its own, so that SQLite reads the end of the station's part rather than all of it.
constexpr char kNewestTime[] = "SELECT max(%1) FROM Observations WHERE StationID = ?";
constexpr char kOldestTime[] = "SELECT min(%1) FROM Observations WHERE StationID = ?";
constexpr char kCount[] = "SELECT count(*) FROM Observations WHERE StationID = ?";
} // namespace

CHistoryPages::CHistoryPages(CDaoDatabase& db, const QString& station)
    : m_db(db)
    , m_time(db)
    , m_withGusts(ObservationColumns::Of(db).gustAndDegrees)
{
    CDaoStatement find = m_db.Prepare(QStringLiteral("SELECT StationID FROM Station WHERE Station = ?"));
    find.BindText(1, station);
    if (find.Step()) {
        m_stationId = find.ColumnInt(0);
        // The flag alone tells a known station; an id of 0 is no sign of an unknown one.
        m_known = true;
    }
}

std::vector<HistoryRow> CHistoryPages::Older(const std::optional<HistoryKey>& below, int count)
{
    if (!below)
        return Read(kNewest, {}, count, false);
    return Read(kOlder, { below->time }, count, false);
}

std::vector<HistoryRow> CHistoryPages::Newer(const HistoryKey& above, int count)
{
    return Read(kNewer, { above.time }, count, true);
}

std::vector<HistoryRow> CHistoryPages::Oldest(int count)
{
    return Read(kOldest, {}, count, true);
}

std::vector<HistoryRow> CHistoryPages::FromFraction(double fraction, int count)
{
    if (!m_known || count <= 0)
        return {};
    const auto time = [this](const char* sql) -> std::optional<Instant> {
        CDaoStatement query = m_db.Prepare(QString::fromLatin1(sql).arg(m_time.Column()));
        query.BindInt(1, m_stationId);
        // An aggregate gives one row even when no observation matches, with NULL in it, so a row
        // alone does not prove that there is a time.
        if (query.Step() && m_time.Holds(query, 0))
            return m_time.Read(query, 0);
        return std::nullopt;
    };
    const std::optional<Instant> newest = time(kNewestTime);
    const std::optional<Instant> oldest = time(kOldestTime);
    // With no usable time at either end there is no span to divide, and the newest page is given
    // instead.
    if (!newest || !oldest)
        return Older(std::nullopt, count);
    // With newest 1000, oldest 200 and fraction 0.25, back is 200 and the page starts at 800 or
    // the nearest older row. The clamp keeps the target within the history: 1.2 counts as 1.
    const auto back = Instant(std::llround(std::clamp(fraction, 0.0, 1.0) * double(*newest - *oldest)));
    return Read(kAtOrBefore, { m_time.Value(*newest - back) }, count, false);
}

std::vector<HistoryRow> CHistoryPages::FromPosition(std::int64_t position, int count)
{
    // Negative positions become 0, since Read takes a negative offset to mean that the query has
    // no offset parameter.
    return Read(kOffset, {}, count, false, std::max<std::int64_t>(0, position));
}

std::int64_t CHistoryPages::Count()
{
    if (!m_known)
        return 0;
    CDaoStatement count = m_db.Prepare(QLatin1String(kCount));
    count.BindInt(1, m_stationId);
    return count.Step() ? count.ColumnInt(0) : 0;
}

std::vector<HistoryRow> CHistoryPages::Read(
    const char* sql, const std::vector<SqlValue>& key, int count, bool reversed, std::int64_t offset)
{
    std::vector<HistoryRow> rows;
    if (!m_known || count <= 0)
        return rows;
    // Having an instant column and being ordered by it are asked separately: this decides what the
    // row shows, ByInstant the type of its key.
    const bool withInstant = m_time.Layout() != ObservationLayout::Text;
    // Columns 0 to 5 keep their places in every layout, because a missing gust is selected as NULL
    // and the optional instant comes last, as column 6.
    CDaoStatement page = m_db.Prepare(QString::fromLatin1(kColumns).arg(m_time.Column(),
                                          withInstant ? QStringLiteral(", ObsTimeUtc") : QString(),
                                          m_withGusts ? QStringLiteral("WindGust") : QStringLiteral("NULL"))
        + QString::fromLatin1(sql).arg(m_time.Column()));
    // For kOlder the numbers run station 1, key 2, count 3; for kOffset, which has no key, station
    // 1, count 2, offset 3.
    int parameter = 1;
    page.BindInt(parameter++, m_stationId);
    for (const SqlValue& value : key)
        page.Bind(parameter++, value);
    page.BindInt(parameter++, count);
    if (offset >= 0)
        page.BindInt(parameter, offset);
    rows.reserve(std::size_t(count));
    while (page.Step()) {
        // The key keeps the kind of value the column is read by, number or text, so that binding
        // it again compares it in the order of the index.
        const SqlValue key = m_time.ByInstant() ? SqlValue(page.ColumnInt(0)) : SqlValue(page.ColumnText(0));
        // withInstant is tested first because column 6 exists only then. A row whose instant is
        // NULL falls back to its stored local time.
        const DateTime shown = withInstant && !page.ColumnIsNull(6) ? LocalOfInstant(page.ColumnInt(6))
                                                                    : page.ColumnDateTime(5);
        const auto stored = [&page](int column) {
            // ColumnDouble would give 0 for NULL, which could pass for a real reading of zero
            // degrees or calm.
            return page.ColumnIsNull(column) ? kMissing : float(page.ColumnDouble(column));
        };
        rows.push_back({ { key }, shown, stored(1), page.ColumnIsNull(2) ? -1 : int(page.ColumnInt(2)),
            stored(3), stored(4) });
    }
    if (reversed)
        std::reverse(rows.begin(), rows.end());
    return rows;
}
