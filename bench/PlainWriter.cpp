/*
 * Writes observation pages to an existing SQLite database, one transaction per page. The
 * constructor opens and tunes the connection, then prepares three statements that WritePage reuses
 * for each row through WriteRow. Failures pass through Fail, which stores the connection's message
 * and returns false, so that callers can chain it with ||.
 */
#include "PlainWriter.h"

#include <sqlite3.h>

#include <QFile>

void PlainWriter::CloseConnection::operator()(sqlite3* db) const
{
    // The statements are declared after m_db and so are finalized first; sqlite3_close refuses a
    // connection that still has statements.
    sqlite3_close(db);
}

void PlainWriter::Finalize::operator()(sqlite3_stmt* statement) const
{
    sqlite3_finalize(statement);
}

PlainWriter::PlainWriter(const QString& path)
{
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(
        QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    // Owned before rc is checked: a failed open usually still yields a handle, which holds the
    // message and must be closed.
    m_db.reset(db);
    if (rc != SQLITE_OK) {
        Fail();
        return;
    }
    sqlite3_busy_timeout(db, 5000);
    // A negative cache_size counts KiB, so this is 32 MiB; journal_size_limit counts bytes, here
    // 64 MiB.
    if (!Execute("PRAGMA journal_mode=WAL") || !Execute("PRAGMA synchronous=FULL")
        || !Execute("PRAGMA cache_size=-32768") || !Execute("PRAGMA journal_size_limit=67108864"))
        return;
    m_insertObservation
        = Prepare("INSERT INTO Observations (StationID, ObsTime, AirTemp, WindDirID, WindSpeed, ObsTimeUtc) "
                  "VALUES (?1, ?2, ?3, ?4, ?5, unixepoch(?2, 'utc'))");
    m_updateLatest = Prepare("UPDATE LatestReadings SET ObsTime = ?2, AirTemp = ?3, WindDirID = ?4, "
                             "WindSpeed = ?5, ObsTimeUtc = unixepoch(?2, 'utc') WHERE StationID = ?1");
    m_insertLatest = Prepare("INSERT INTO LatestReadings (StationID, ObsTime, AirTemp, WindDirID, WindSpeed, "
                             "ObsTimeUtc) VALUES (?1, ?2, ?3, ?4, ?5, unixepoch(?2, 'utc'))");
    m_ready = m_insertObservation && m_updateLatest && m_insertLatest;
}

PlainWriter::~PlainWriter() = default;

int PlainWriter::WritePage(const QByteArray& obsTime, const std::vector<Row>& rows)
{
    // IMMEDIATE takes the write lock here, so waiting for another writer happens before any row is
    // written.
    if (!m_ready || !Execute("BEGIN IMMEDIATE"))
        return -1;
    for (const Row& row : rows) {
        // sqlite3_changes must directly follow the update: 0 means that the station has no latest
        // row yet, so one is inserted.
        if (!WriteRow(m_insertObservation.get(), obsTime, row)
            || !WriteRow(m_updateLatest.get(), obsTime, row)
            || (sqlite3_changes(m_db.get()) == 0 && !WriteRow(m_insertLatest.get(), obsTime, row))) {
            Rollback();
            return -1;
        }
    }
    if (!Execute("COMMIT")) {
        Rollback();
        return -1;
    }
    return int(rows.size());
}

bool PlainWriter::WriteRow(sqlite3_stmt* statement, const QByteArray& obsTime, const Row& row)
{
    // Parameters count from 1.
    sqlite3_bind_int(statement, 1, row.station);
    // SQLITE_STATIC makes no copy, so obsTime must stay unchanged until the step is done.
    sqlite3_bind_text(statement, 2, obsTime.constData(), int(obsTime.size()), SQLITE_STATIC);
    sqlite3_bind_double(statement, 3, row.airTemp);
    sqlite3_bind_int(statement, 4, row.windDirId);
    sqlite3_bind_double(statement, 5, row.windSpeed);
    const bool done = sqlite3_step(statement) == SQLITE_DONE || Fail();
    // Without the reset, the next row's binds would be refused.
    sqlite3_reset(statement);
    return done;
}

bool PlainWriter::Execute(const char* sql)
{
    return sqlite3_exec(m_db.get(), sql, nullptr, nullptr, nullptr) == SQLITE_OK || Fail();
}

void PlainWriter::Rollback()
{
    // Error() keeps the failure that led here; a transaction that SQLite already ended leaves nothing to do.
    if (sqlite3_get_autocommit(m_db.get()) == 0)
        sqlite3_exec(m_db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
}

PlainWriter::Statement PlainWriter::Prepare(const char* sql)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(m_db.get(), sql, -1, &statement, nullptr) != SQLITE_OK)
        Fail();
    return Statement(statement);
}

bool PlainWriter::Fail()
{
    m_error = QString::fromUtf8(sqlite3_errmsg(m_db.get()));
    return false;
}
