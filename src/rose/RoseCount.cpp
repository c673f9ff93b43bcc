#include "RoseCount.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <thread>
#include <unordered_map>
#include <vector>

#include <QScopeGuard>

#include "core/Worker.h"
#include "db/DaoDatabase.h"
#include "db/DaoException.h"
#include "db/DaoStatement.h"
#include "db/Schema.h"

namespace {
// A name the database holds twice is one station whose rows are counted together.
const QString kRows = QStringLiteral("SELECT WindDirID, WindSpeed FROM Observations "
                                     "WHERE StationID IN (SELECT StationID FROM Station WHERE Station = ?1)");

const QString kStoredTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
// At most this many connections count one rose at once.
constexpr int kMaxParts = 4;
// A shorter span is counted quickly enough on one connection.
constexpr qint64 kSplitSeconds = 2 * 86400;

QString StoredTime(const QDateTime& time)
{
    return time.toString(kStoredTimeFormat);
}

// The sector of each direction identifier, by the direction's name.
std::unordered_map<std::int64_t, int> ReadSectors(CDaoDatabase& db)
{
    std::unordered_map<std::int64_t, int> sectors;
    CDaoStatement list
        = db.Prepare(QStringLiteral("SELECT DirectionID, Direction FROM WindDirection "
                                    "WHERE DirectionID IS NOT NULL AND Direction IS NOT NULL"));
    while (list.Step()) {
        if (const std::optional<int> sector = CWindRose::SectorNamed(list.ColumnText(1)))
            sectors.try_emplace(list.ColumnInt(0), *sector);
    }
    return sectors;
}

std::vector<std::int64_t> StationIds(CDaoDatabase& db, const QString& name)
{
    std::vector<std::int64_t> ids;
    CDaoStatement find = db.Prepare(QStringLiteral("SELECT StationID FROM Station WHERE Station = ?1"));
    find.BindText(1, name);
    while (find.Step())
        ids.push_back(find.ColumnInt(0));
    return ids;
}

// A share of the period: from inclusive, until exclusive, as stored; an open end reaches the first or the
// last observation.
struct Part {
    std::optional<QString> from;
    std::optional<QString> until;
};

// The station's first or last observation time within the period, read on the index; none without one.
std::optional<QDateTime> EdgeTime(CDaoDatabase& db, const std::vector<std::int64_t>& ids,
    const std::optional<QString>& from, const std::optional<QString>& until, bool last)
{
    // One aggregate over one station at a time, so that SQLite reads it off the index's end.
    QString sql = QStringLiteral("SELECT %1(ObsTime) FROM Observations WHERE StationID = ?1")
                      .arg(last ? QStringLiteral("max") : QStringLiteral("min"));
    if (from)
        sql += QStringLiteral(" AND ObsTime >= ?2");
    if (until)
        sql += QStringLiteral(" AND ObsTime < ?3");
    std::optional<QDateTime> edge;
    CDaoStatement find = db.Prepare(sql);
    for (const std::int64_t id : ids) {
        find.Reset();
        find.BindInt(1, id);
        if (from)
            find.BindText(2, *from);
        if (until)
            find.BindText(3, *until);
        if (!find.Step() || find.ColumnIsNull(0))
            continue;
        const QDateTime time = QDateTime::fromString(find.ColumnText(0), kStoredTimeFormat);
        if (time.isValid() && (!edge || (last ? time > *edge : time < *edge)))
            edge = time;
    }
    return edge;
}

// The period in as many parts as threads may count at once, split at times between the station's first
// and last observation; one part when the span is short. Every observation lies in exactly one part,
// whichever moment each part's connection reads the file at.
std::vector<Part> SplitPeriod(CDaoDatabase& db, const std::vector<std::int64_t>& ids,
    const std::optional<QString>& from, const std::optional<QString>& until)
{
    const int threads = std::clamp(int(std::thread::hardware_concurrency()), 1, kMaxParts);
    const std::optional<QDateTime> first = threads > 1 ? EdgeTime(db, ids, from, until, false) : std::nullopt;
    const std::optional<QDateTime> last = first ? EdgeTime(db, ids, from, until, true) : std::nullopt;
    const qint64 span = first && last ? first->secsTo(*last) : 0;
    if (span < kSplitSeconds)
        return { Part { from, until } };
    std::vector<Part> parts;
    std::optional<QString> start = from;
    for (int i = 1; i < threads; ++i) {
        const QString end = StoredTime(first->addSecs(span * i / threads));
        parts.push_back({ start, end });
        start = end;
    }
    parts.push_back({ start, until });
    return parts;
}

void CountPart(CDaoDatabase& db, const QString& station, const std::unordered_map<std::int64_t, int>& sectors,
    const Part& part, CWindRose& rose)
{
    QString sql = kRows;
    if (part.from)
        sql += QStringLiteral(" AND ObsTime >= ?2");
    if (part.until)
        sql += QStringLiteral(" AND ObsTime < ?3");
    CDaoStatement rows = db.Prepare(sql);
    rows.BindText(1, station);
    if (part.from)
        rows.BindText(2, *part.from);
    if (part.until)
        rows.BindText(3, *part.until);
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
        rose.Add(sector, knots != 0 || !rows.ColumnIsNull(1) ? std::optional<double>(knots) : std::nullopt);
    }
}

// Counts the parts at once on connections of their own, the first on the calling thread and the others each
// as a job of one of the workers, made as more are needed; returns once every part is counted.
void CountParts(std::vector<std::unique_ptr<CWorker>>& workers, CDaoDatabase& db,
    const WindRoseRequest& request, const std::unordered_map<std::int64_t, int>& sectors,
    const std::vector<Part>& parts, std::vector<CWindRose>& roses, std::vector<QString>& errors)
{
    while (workers.size() + 1 < parts.size())
        workers.push_back(std::make_unique<CWorker>(QStringLiteral("rose part")));
    // However the first part ends, the others are waited for: their jobs use the caller's locals.
    const auto waitForOthers = qScopeGuard([&] {
        for (std::size_t i = 1; i < parts.size(); ++i)
            workers[i - 1]->Wait();
    });
    for (std::size_t i = 1; i < parts.size(); ++i) {
        workers[i - 1]->Post([&, i] {
            try {
                CDaoDatabase own;
                own.OpenReadOnly(request.database);
                CountPart(own, request.station, sectors, parts[i], roses[i]);
            } catch (const CDaoException& e) {
                errors[i] = e.m_strDescription;
            }
        });
    }
    try {
        CountPart(db, request.station, sectors, parts[0], roses[0]);
    } catch (const CDaoException& e) {
        errors[0] = e.m_strDescription;
    }
}

QString TimeText(const QDateTime& time, bool wholeDays)
{
    return time.toString(wholeDays ? QStringLiteral("yyyy-MM-dd") : QStringLiteral("yyyy-MM-dd HH:mm"));
}
} // namespace

CRoseCounter::CRoseCounter() = default;

CRoseCounter::~CRoseCounter() = default;

WindRoseCount CRoseCounter::Count(const WindRoseRequest& request)
{
    WindRoseCount count;
    try {
        CDaoDatabase db;
        if (!OpenObservationsReadOnly(db, request.database, &count.error))
            return count;
        const std::vector<std::int64_t> ids = StationIds(db, request.station);
        if (ids.empty()) {
            count.error = QStringLiteral("No station named '%1'").arg(request.station);
            return count;
        }
        const std::unordered_map<std::int64_t, int> sectors = ReadSectors(db);
        const std::optional<QString> from
            = request.from ? std::optional<QString>(StoredTime(*request.from)) : std::nullopt;
        const std::optional<QString> until
            = request.until ? std::optional<QString>(StoredTime(*request.until)) : std::nullopt;
        const std::vector<Part> parts = SplitPeriod(db, ids, from, until);

        std::vector<CWindRose> roses(parts.size());
        std::vector<QString> errors(parts.size());
        CountParts(m_workers, db, request, sectors, parts, roses, errors);
        CWindRose rose;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (!errors[i].isEmpty()) {
                count.error = QStringLiteral("Cannot read '%1': %2").arg(request.database, errors[i]);
                return count;
            }
            rose.Merge(roses[i]);
        }
        count.rose = rose;
    } catch (const CDaoException& e) {
        count.error = QStringLiteral("Cannot read '%1': %2").arg(request.database, e.m_strDescription);
    }
    return count;
}

WindRoseCount CountWindRose(const WindRoseRequest& request)
{
    return CRoseCounter().Count(request);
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
