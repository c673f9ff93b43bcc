#include "HistoryPages.h"

#include <limits>

#include "db/DaoDatabase.h"

namespace {
constexpr float kMissing = std::numeric_limits<float>::quiet_NaN();

// Both walk the index backwards without a sort: the row number is the index's last key part.
constexpr char kFirstPage[] = "SELECT ObsTime, AirTemp, WindDirID, WindSpeed, rowid FROM Observations "
                              "WHERE StationID = ? ORDER BY ObsTime DESC, rowid DESC LIMIT ?";
constexpr char kNextPage[] = "SELECT ObsTime, AirTemp, WindDirID, WindSpeed, rowid FROM Observations "
                             "WHERE StationID = ? AND (ObsTime, rowid) < (?, ?) "
                             "ORDER BY ObsTime DESC, rowid DESC LIMIT ?";
} // namespace

CHistoryPages::CHistoryPages(CDaoDatabase& db, const QString& station)
    : m_db(db)
{
    CStatementLease find = m_db.Prepare(QStringLiteral("SELECT StationID FROM Station WHERE Station = ?"));
    find->BindText(1, station);
    if (find->Step())
        m_stationId = find->ColumnInt(0);
    else
        m_atEnd = true;
}

std::vector<HistoryRow> CHistoryPages::Next(int count)
{
    std::vector<HistoryRow> rows;
    if (m_atEnd || count <= 0)
        return rows;
    CStatementLease page = m_db.Prepare(QString::fromLatin1(m_started ? kNextPage : kFirstPage));
    int parameter = 1;
    page->BindInt(parameter++, m_stationId);
    if (m_started) {
        page->BindText(parameter++, m_lastTime);
        page->BindInt(parameter++, m_lastRow);
    }
    page->BindInt(parameter, count);
    rows.reserve(std::size_t(count));
    while (page->Step()) {
        rows.push_back(
            { page->ColumnDateTime(0), page->ColumnIsNull(1) ? kMissing : float(page->ColumnDouble(1)),
                page->ColumnIsNull(2) ? -1 : int(page->ColumnInt(2)),
                page->ColumnIsNull(3) ? kMissing : float(page->ColumnDouble(3)) });
        m_lastTime = page->ColumnText(0);
        m_lastRow = page->ColumnInt(4);
    }
    m_started = true;
    m_atEnd = int(rows.size()) < count;
    return rows;
}
