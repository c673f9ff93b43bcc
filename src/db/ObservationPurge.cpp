#include "ObservationPurge.h"

#include <algorithm>
#include <cmath>

#include "DaoDatabase.h"
#include "DaoException.h"
#include "ObservationsUpgrade.h"

namespace {
// The station numbers in the index, one seek each, so that a file of a thousand stations is not scanned.
const QString kStationsSql = QStringLiteral(
    "WITH RECURSIVE ids(id) AS (SELECT (SELECT min(StationID) FROM Observations) "
    "UNION ALL SELECT (SELECT min(StationID) FROM Observations WHERE StationID > id) FROM ids "
    "WHERE id IS NOT NULL) SELECT id FROM ids WHERE id IS NOT NULL");
// Every statement names one station, or the rows without one, so that it reads a range of the key; %1 is
// the column that orders the file. Where that is the local time as text, only a text says where the record
// starts: a number sorts before every text and goes in the first chunk.
const QString kCountSql
    = QStringLiteral("SELECT count(*), %2 FROM Observations WHERE StationID = ? AND %1 < ?");
const QString kCountUnnamedSql
    = QStringLiteral("SELECT count(*), %2 FROM Observations WHERE StationID IS NULL AND %1 < ?");
const QString kOldestText = QStringLiteral("min(CASE typeof(ObsTime) WHEN 'text' THEN ObsTime END)");
const QString kOldestInstant = QStringLiteral("min(ObsTimeUtc)");
// What is left before a time, counted no further than a limit, so that a bound too far ahead costs
// little to find out.
const QString kCountUpToSql = QStringLiteral(
    "SELECT count(*) FROM (SELECT 1 FROM Observations WHERE StationID = ? AND %1 < ? LIMIT ?)");
const QString kCountUnnamedUpToSql = QStringLiteral(
    "SELECT count(*) FROM (SELECT 1 FROM Observations WHERE StationID IS NULL AND %1 < ? LIMIT ?)");
const QString kDeleteSql = QStringLiteral("DELETE FROM Observations WHERE StationID = ? AND %1 < ?");
const QString kDeleteUnnamedSql
    = QStringLiteral("DELETE FROM Observations WHERE StationID IS NULL AND %1 < ?");

QString KeyedSql(const CTimeKey& key, const QString& sql)
{
    return sql.arg(key.Column());
}

QString CountSql(const CTimeKey& key, const QString& sql)
{
    return KeyedSql(key, sql).arg(key.ByInstant() ? kOldestInstant : kOldestText);
}

// A second is the finest step that the stored times tell apart.
constexpr double kSecond = 1.0;
} // namespace

QString PurgeQuestion(const DateTime& day, const DateTime& now)
{
    return day > now
        ? QStringLiteral("Purge ALL data?")
        : QStringLiteral("Purge all but %1 days of data?").arg(int(std::trunc(now.DaysSince(day))));
}

CObservationPurge::CObservationPurge(CDaoDatabase& db, Instant before, long long chunkRows)
    : m_db(db)
    , m_key(db)
    , m_before(before)
    , m_chunkRows(std::max(1LL, chunkRows))
{
    {
        CDaoStatement stations = m_db.Prepare(kStationsSql);
        while (stations.Step())
            m_stations.push_back(stations.ColumnInt(0));
    }
    const auto count = [this](CDaoStatement& statement) {
        if (!statement.Step())
            return;
        m_total += statement.ColumnInt(0);
        if (!m_key.Holds(statement, 1))
            return;
        const Instant first = m_key.Read(statement, 1);
        if (!m_oldest || first < *m_oldest)
            m_oldest = first;
    };
    CDaoStatement station = m_db.Prepare(CountSql(m_key, kCountSql));
    for (const std::int64_t id : m_stations) {
        station.Reset();
        station.BindInt(1, id);
        m_key.Bind(station, 2, m_before);
        count(station);
    }
    CDaoStatement unnamed = m_db.Prepare(CountSql(m_key, kCountUnnamedSql));
    m_key.Bind(unnamed, 1, m_before);
    count(unnamed);
}

long long CObservationPurge::Run(const PurgeProgress& progress)
{
    long long deleted = 0;
    if (progress && !progress(deleted, m_total))
        return deleted;
    if (m_total == 0)
        return deleted;
    // Each chunk ends at a time: at first a chunk's share of the span, then as far ahead as the last
    // chunk's rate of rows takes, or further after a gap. The record need not be even over time (a
    // station added late, a gap of months), so a bound that would take far more than a chunk is drawn
    // back before anything is deleted.
    Instant bound = std::min(m_oldest.value_or(m_before), m_before);
    double step = std::max(kSecond, double(m_before - bound) * double(m_chunkRows) / double(m_total));
    for (;;) {
        Instant next;
        for (;;) {
            const double ahead = double(bound) + step;
            next = ahead < double(m_before) ? Instant(ahead) : m_before;
            if (step <= kSecond || CountBefore(next, 2 * m_chunkRows) <= 2 * m_chunkRows)
                break;
            step = std::max(kSecond, step / 4);
        }
        bound = next;
        long long rows = 0;
        for (;;) {
            try {
                rows = DeleteBefore(bound);
                break;
            } catch (const CDaoException& e) {
                // A step of an upgrade may hold the file longer than the busy timeout: the purge waits
                // for it, as long as it is not stopped.
                if (!e.IsLocked() || !CObservationsUpgrade::UnderWay(m_db)
                    || (progress && !progress(deleted, m_total)))
                    throw;
            }
        }
        deleted += rows;
        if (progress && !progress(deleted, m_total))
            return deleted;
        if (bound == m_before)
            return deleted;
        step *= rows > 0 ? std::clamp(double(m_chunkRows) / double(rows), 0.25, 4.0) : 4.0;
    }
}

long long CObservationPurge::CountBefore(Instant bound, long long limit)
{
    long long rows = 0;
    const auto count = [&](CDaoStatement& statement, int limitIndex) {
        statement.BindInt(limitIndex, limit - rows + 1);
        if (statement.Step())
            rows += statement.ColumnInt(0);
    };
    CDaoStatement station = m_db.Prepare(KeyedSql(m_key, kCountUpToSql));
    for (const std::int64_t id : m_stations) {
        station.Reset();
        station.BindInt(1, id);
        m_key.Bind(station, 2, bound);
        count(station, 3);
        if (rows > limit)
            return rows;
    }
    CDaoStatement unnamed = m_db.Prepare(KeyedSql(m_key, kCountUnnamedUpToSql));
    m_key.Bind(unnamed, 1, bound);
    count(unnamed, 2);
    return rows;
}

long long CObservationPurge::DeleteBefore(Instant bound)
{
    CDaoTransaction transaction(m_db);
    long long rows = 0;
    CDaoStatement station = m_db.Prepare(KeyedSql(m_key, kDeleteSql));
    for (const std::int64_t id : m_stations) {
        station.Reset();
        station.BindInt(1, id);
        m_key.Bind(station, 2, bound);
        rows += station.Execute();
    }
    CDaoStatement unnamed = m_db.Prepare(KeyedSql(m_key, kDeleteUnnamedSql));
    m_key.Bind(unnamed, 1, bound);
    rows += unnamed.Execute();
    transaction.Commit();
    return rows;
}
