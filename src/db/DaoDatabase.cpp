#include "DaoDatabase.h"

#include <sqlite3.h>

#include <QFile>
#include <QFileInfo>

#include "DaoException.h"
#include "core/Trace.h"

namespace {
// A connection is used by one thread only, so SQLite need not lock it at every call. Never a URI: a path
// is a file name, whatever it looks like.
constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
} // namespace

CStatementLease::CStatementLease(std::shared_ptr<CDaoStatement> statement, std::shared_ptr<bool> busy)
    : m_statement(std::move(statement))
    , m_busy(std::move(busy))
{
    if (m_busy)
        *m_busy = true;
}

CStatementLease& CStatementLease::operator=(CStatementLease&& other) noexcept
{
    if (this != &other) {
        Release();
        m_statement = std::move(other.m_statement);
        m_busy = std::move(other.m_busy);
    }
    return *this;
}

CStatementLease::~CStatementLease()
{
    Release();
}

void CStatementLease::Release()
{
    if (m_statement)
        m_statement->Reset();
    if (m_busy)
        *m_busy = false;
    m_statement.reset();
    m_busy.reset();
}

CDaoDatabase::~CDaoDatabase()
{
    Close();
}

void CDaoDatabase::Open(const QString& path)
{
    Connect(path, kOpenFlags);
    try {
        // Reading the schema first refuses a file that is not a database before anything is written to it.
        Execute(QStringLiteral("SELECT count(*) FROM sqlite_schema"));
        // SQLite opens a file it may not write read-only; recording into it would fail at every poll.
        if (sqlite3_db_readonly(m_db, "main") == 1)
            throw CDaoException(SQLITE_READONLY, QStringLiteral("The database file is read-only."));
        Configure();
    } catch (const CDaoException&) {
        Close();
        throw;
    }
}

void CDaoDatabase::Create(const QString& path)
{
    Close();
    if (QFileInfo::exists(path))
        throw CDaoException(3204, QStringLiteral("Database already exists."));
    Connect(path, kOpenFlags | SQLITE_OPEN_CREATE);
    try {
        Configure();
    } catch (const CDaoException&) {
        Close();
        throw;
    }
}

void CDaoDatabase::Connect(const QString& path, int flags)
{
    Close();
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr);
    m_db = db;
    m_path = path;
    if (rc != SQLITE_OK) {
        const CDaoException error = CDaoException::FromConnection(m_db, rc);
        Close();
        throw error;
    }
    sqlite3_extended_result_codes(m_db, 1);
}

void CDaoDatabase::Configure()
{
    sqlite3_busy_timeout(m_db, BusyTimeoutMs);
    Execute(QStringLiteral("PRAGMA journal_mode=WAL"));
    Execute(QStringLiteral("PRAGMA synchronous=FULL"));
    // Up to 32 MiB of pages: recording a page updates the index all over a large file, and the default
    // 2 MiB cache would send those pages to disk and back in the middle of the transaction.
    Execute(QStringLiteral("PRAGMA cache_size=-32768"));
    // The log is cut back to this size once it has been copied into the file.
    Execute(QStringLiteral("PRAGMA journal_size_limit=67108864"));
    StartCheckpointer();
}

void CDaoDatabase::StartCheckpointer()
{
    sqlite3* db = nullptr;
    // A connection finds the write-ahead log only once it has read the file.
    if (sqlite3_open_v2(QFile::encodeName(m_path).constData(), &db, kOpenFlags, nullptr) != SQLITE_OK
        || sqlite3_exec(db, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr) != SQLITE_OK) {
        // SQLite's own checkpoints at commit stay in place.
        Trace("No background checkpoints: '%s'\n", db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close_v2(db);
        return;
    }
    m_checkpointDb = db;
    sqlite3_busy_timeout(m_checkpointDb, BusyTimeoutMs);
    m_checkpointDue = false;
    m_checkpointStop = false;
    m_checkpointer = std::thread([this] { CheckpointLoop(); });
    sqlite3_wal_hook(m_db, &CDaoDatabase::OnWalCommit, this);
}

void CDaoDatabase::StopCheckpointer()
{
    if (!m_checkpointer.joinable())
        return;
    {
        std::lock_guard lock(m_checkpointMutex);
        m_checkpointStop = true;
    }
    m_checkpointWake.notify_one();
    m_checkpointer.join();
    sqlite3_close_v2(m_checkpointDb);
    m_checkpointDb = nullptr;
}

int CDaoDatabase::OnWalCommit(void* self, sqlite3* db, const char*, int pages)
{
    if (pages >= RestartPages) {
        // Commits outran the copies: this connection copies everything now and empties the log. It runs
        // after the commit, with the write lock released.
        const int rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
        if (rc != SQLITE_OK)
            Trace("Checkpoint failed: '%s'\n", sqlite3_errmsg(db));
        return SQLITE_OK;
    }
    if (pages >= CheckpointPages) {
        auto* database = static_cast<CDaoDatabase*>(self);
        {
            std::lock_guard lock(database->m_checkpointMutex);
            database->m_checkpointDue = true;
        }
        database->m_checkpointWake.notify_one();
    }
    return SQLITE_OK;
}

void CDaoDatabase::CheckpointLoop()
{
    std::unique_lock lock(m_checkpointMutex);
    for (;;) {
        m_checkpointWake.wait(lock, [this] { return m_checkpointDue || m_checkpointStop; });
        if (m_checkpointStop)
            return;
        m_checkpointDue = false;
        lock.unlock();
        const int rc
            = sqlite3_wal_checkpoint_v2(m_checkpointDb, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        if (rc != SQLITE_OK && rc != SQLITE_BUSY)
            Trace("Checkpoint failed: '%s'\n", sqlite3_errmsg(m_checkpointDb));
        lock.lock();
    }
}

void CDaoDatabase::Close()
{
    StopCheckpointer();
    m_cache.clear();
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

long long CDaoDatabase::Execute(const QString& sql, const std::vector<SqlValue>& params)
{
    CStatementLease statement = Prepare(sql);
    statement->BindAll(params);
    while (statement->Step()) { }
    return sqlite3_changes64(m_db);
}

CStatementLease CDaoDatabase::Prepare(const QString& sql)
{
    if (!m_db)
        throw CDaoException(SQLITE_MISUSE, QStringLiteral("The database is not open."));
    Cached& cached = m_cache[sql];
    if (!cached.statement) {
        try {
            cached.statement = std::make_shared<CDaoStatement>(m_db, sql);
        } catch (const CDaoException&) {
            m_cache.erase(sql);
            throw;
        }
        cached.busy = std::make_shared<bool>(false);
        ++m_compiled;
    } else if (*cached.busy) {
        // The same statement is open elsewhere (two recordsets on one query): this one gets its own.
        ++m_compiled;
        return CStatementLease(std::make_shared<CDaoStatement>(m_db, sql), nullptr);
    }
    return CStatementLease(cached.statement, cached.busy);
}

CDaoTransaction::CDaoTransaction(CDaoDatabase& db)
    : m_db(db)
{
    m_db.Execute(QStringLiteral("BEGIN IMMEDIATE"));
}

CDaoTransaction::~CDaoTransaction()
{
    if (m_done)
        return;
    try {
        m_db.Execute(QStringLiteral("ROLLBACK"));
    } catch (const CDaoException& e) {
        // SQLite has rolled the transaction back itself when an error ended it.
        Trace("Rollback: '%s'\n", qUtf8Printable(e.m_strDescription));
    }
}

void CDaoTransaction::Commit()
{
    m_db.Execute(QStringLiteral("COMMIT"));
    m_done = true;
}
