#include "RoseCount.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <thread>
#include <unordered_map>
#include <vector>

#include <QScopeGuard>

#include "core/Instant.h"
#include "core/Worker.h"
#include "db/DaoDatabase.h"
#include "db/DaoException.h"
#include "db/DaoStatement.h"
#include "db/Schema.h"
#include "db/TimeKey.h"
#include "db/WindDatabase.h"

namespace {
// A name the database holds twice is one station whose rows are counted together; speed is the column
// counted, or NULL.
QString RowsSql(const QString& speed)
{
    return QStringLiteral("SELECT WindDirID, %1 FROM Observations "
                          "WHERE StationID IN (SELECT StationID FROM Station WHERE Station = ?1)")
        .arg(speed);
}

// At most this many connections count one rose at once.
constexpr int kMaxParts = 4;
// A shorter span is counted quickly enough on one connection.
constexpr qint64 kSplitSeconds = 2 * 86400;

// The instant of a local time of the request: a day's midnight is the day's first instant.
Instant InstantOf(const QDateTime& local)
{
    const QDate day = local.date();
    const QTime time = local.time();
    return InstantOfLocal(
        DateTime(day.year(), day.month(), day.day(), time.hour(), time.minute(), time.second()));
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

// A share of the period: from inclusive, until exclusive; an open end reaches the first or the last
// observation.
struct Part {
    std::optional<Instant> from;
    std::optional<Instant> until;
};

// The bounds of a part on the file's time column, as ?2 and ?3.
QString PartBounds(const Part& part, const CTimeKey& key)
{
    QString sql;
    if (part.from)
        sql += QStringLiteral(" AND %1 >= ?2").arg(key.Column());
    if (part.until)
        sql += QStringLiteral(" AND %1 < ?3").arg(key.Column());
    return sql;
}

void BindPart(CDaoStatement& statement, const Part& part, const CTimeKey& key)
{
    if (part.from)
        key.Bind(statement, 2, *part.from);
    if (part.until)
        key.Bind(statement, 3, *part.until);
}

// The station's first or last observation within the period, read off the key; none without one.
std::optional<Instant> EdgeTime(CDaoDatabase& db, const CTimeKey& key, const std::vector<std::int64_t>& ids,
    const Part& period, bool last)
{
    // One aggregate over one station at a time, so that SQLite reads it off the key's end.
    const QString sql = QStringLiteral("SELECT %1(%2) FROM Observations WHERE StationID = ?1")
                            .arg(last ? QStringLiteral("max") : QStringLiteral("min"), key.Column())
        + PartBounds(period, key);
    std::optional<Instant> edge;
    CDaoStatement find = db.Prepare(sql);
    for (const std::int64_t id : ids) {
        find.Reset();
        find.BindInt(1, id);
        BindPart(find, period, key);
        if (!find.Step() || !key.Holds(find, 0))
            continue;
        const Instant time = key.Read(find, 0);
        if (!edge || (last ? time > *edge : time < *edge))
            edge = time;
    }
    return edge;
}

// The period in as many parts as threads may count at once, split at times between the station's first
// and last observation; one part when the span is short. Every observation lies in exactly one part,
// whichever moment each part's connection reads the file at.
std::vector<Part> SplitPeriod(
    CDaoDatabase& db, const CTimeKey& key, const std::vector<std::int64_t>& ids, const Part& period)
{
    const int threads = std::clamp(int(std::thread::hardware_concurrency()), 1, kMaxParts);
    const std::optional<Instant> first = threads > 1 ? EdgeTime(db, key, ids, period, false) : std::nullopt;
    const std::optional<Instant> last = first ? EdgeTime(db, key, ids, period, true) : std::nullopt;
    const Instant span = first && last ? *last - *first : 0;
    if (span < kSplitSeconds)
        return { period };
    std::vector<Part> parts;
    std::optional<Instant> start = period.from;
    for (int i = 1; i < threads; ++i) {
        const Instant end = *first + span * i / threads;
        parts.push_back({ start, end });
        start = end;
    }
    parts.push_back({ start, period.until });
    return parts;
}

void CountPart(CDaoDatabase& db, const CTimeKey& key, const QString& station, const QString& speed,
    const std::unordered_map<std::int64_t, int>& sectors, const Part& part, CWindRose& rose)
{
    CDaoStatement rows = db.Prepare(RowsSql(speed) + PartBounds(part, key));
    rows.BindText(1, station);
    BindPart(rows, part, key);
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
void CountParts(std::vector<std::unique_ptr<CWorker>>& workers, CDaoDatabase& db, const CTimeKey& key,
    const WindRoseRequest& request, const QString& speed,
    const std::unordered_map<std::int64_t, int>& sectors, const std::vector<Part>& parts,
    std::vector<CWindRose>& roses, std::vector<QString>& errors)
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
                CountPart(own, key, request.station, speed, sectors, parts[i], roses[i]);
            } catch (const CDaoException& e) {
                errors[i] = e.m_strDescription;
            }
        });
    }
    try {
        CountPart(db, key, request.station, speed, sectors, parts[0], roses[0]);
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
        const std::vector<std::int64_t> ids = StationIdsNamed(db, request.station);
        if (ids.empty()) {
            count.error = QStringLiteral("No station named '%1'").arg(request.station);
            return count;
        }
        const std::unordered_map<std::int64_t, int> sectors = ReadSectors(db);
        // A file that keeps no gusts has every observation without one.
        const QString speed = !request.gusts ? QStringLiteral("WindSpeed")
            : HasColumn(db, QStringLiteral("Observations"), QStringLiteral("WindGust"))
            ? QStringLiteral("WindGust")
            : QStringLiteral("NULL");
        // Every part reads the file's time column as the layout it has now says.
        const CTimeKey key(db);
        Part period;
        if (request.from)
            period.from = InstantOf(*request.from);
        if (request.until)
            period.until = InstantOf(*request.until);
        const std::vector<Part> parts = SplitPeriod(db, key, ids, period);

        std::vector<CWindRose> roses(parts.size());
        std::vector<QString> errors(parts.size());
        CountParts(m_workers, db, key, request, speed, sectors, parts, roses, errors);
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

QString RoseTitle(const WindRoseRequest& request)
{
    return QStringLiteral("%1%2, %3")
        .arg(request.station, request.gusts ? QStringLiteral(" gusts") : QString(),
            RosePeriodText(request.from, request.until));
}

QString RosePeriodText(const std::optional<QDateTime>& from, const std::optional<QDateTime>& until)
{
    // An absent end does not stand against whole days. From 2026-12-16 00:00 until 2026-12-23
    // 00:00 reads "2026-12-16 to 2026-12-22"; an end at 14:00 makes both sides show their times,
    // with the end unchanged.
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
