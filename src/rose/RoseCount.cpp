#include "RoseCount.h"

#include <cstdint>
#include <unordered_map>

#include "db/DaoDatabase.h"
#include "db/DaoException.h"
#include "db/DaoStatement.h"
#include "db/Schema.h"

namespace {
// A name the database holds twice is one station whose rows are counted together.
const QString kRows = QStringLiteral("SELECT WindDirID, WindSpeed FROM Observations "
                                     "WHERE StationID IN (SELECT StationID FROM Station WHERE Station = ?1)");

QString StoredTime(const QDateTime& time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The sector of each direction identifier, by the direction's name.
std::unordered_map<std::int64_t, int> ReadSectors(CDaoDatabase& db)
{
    std::unordered_map<std::int64_t, int> sectors;
    CDaoStatement list(db.Handle(),
        QStringLiteral("SELECT DirectionID, Direction FROM WindDirection "
                       "WHERE DirectionID IS NOT NULL AND Direction IS NOT NULL"));
    while (list.Step()) {
        if (const std::optional<int> sector = CWindRose::SectorNamed(list.ColumnText(1)))
            sectors.try_emplace(list.ColumnInt(0), *sector);
    }
    return sectors;
}

bool HasStation(CDaoDatabase& db, const QString& name)
{
    CDaoStatement find(db.Handle(), QStringLiteral("SELECT 1 FROM Station WHERE Station = ?1"));
    find.BindText(1, name);
    return find.Step();
}

QString TimeText(const QDateTime& time, bool wholeDays)
{
    return time.toString(wholeDays ? QStringLiteral("yyyy-MM-dd") : QStringLiteral("yyyy-MM-dd HH:mm"));
}
} // namespace

WindRoseCount CountWindRose(const WindRoseRequest& request)
{
    WindRoseCount count;
    try {
        CDaoDatabase db;
        if (!OpenObservationsReadOnly(db, request.database, &count.error))
            return count;
        if (!HasStation(db, request.station)) {
            count.error = QStringLiteral("No station named '%1'").arg(request.station);
            return count;
        }
        const std::unordered_map<std::int64_t, int> sectors = ReadSectors(db);
        QString sql = kRows;
        if (request.from)
            sql += QStringLiteral(" AND ObsTime >= ?2");
        if (request.until)
            sql += QStringLiteral(" AND ObsTime < ?3");
        CDaoStatement rows(db.Handle(), sql);
        rows.BindText(1, request.station);
        if (request.from)
            rows.BindText(2, StoredTime(*request.from));
        if (request.until)
            rows.BindText(3, StoredTime(*request.until));
        CWindRose rose;
        while (rows.Step()) {
            // A NULL reads as 0: only a 0 needs the second look.
            const std::int64_t id = rows.ColumnInt(0);
            std::optional<int> sector;
            if (id != 0 || !rows.ColumnIsNull(0)) {
                const auto found = sectors.find(id);
                if (found != sectors.end())
                    sector = found->second;
            }
            const double knots = rows.ColumnDouble(1);
            rose.Add(
                sector, knots != 0 || !rows.ColumnIsNull(1) ? std::optional<double>(knots) : std::nullopt);
        }
        count.rose = rose;
    } catch (const CDaoException& e) {
        count.error = QStringLiteral("Cannot read '%1': %2").arg(request.database, e.m_strDescription);
    }
    return count;
}

QString RosePeriodText(const std::optional<QDateTime>& from, const std::optional<QDateTime>& until)
{
    const bool wholeDays = (!from || from->time() == QTime(0, 0)) && (!until || until->time() == QTime(0, 0));
    // Whole days name the last day shown, not the midnight after it.
    const auto last = [&] { return wholeDays ? until->addDays(-1) : *until; };
    if (from && until)
        return QStringLiteral("%1 to %2").arg(TimeText(*from, wholeDays), TimeText(last(), wholeDays));
    if (from)
        return QStringLiteral("from %1").arg(TimeText(*from, wholeDays));
    if (until)
        return QStringLiteral("to %1").arg(TimeText(last(), wholeDays));
    return QStringLiteral("all observations");
}
