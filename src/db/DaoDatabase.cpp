#include "DaoDatabase.h"

#include <chrono>
#include <thread>

#include <sqlite3.h>
#include <sys/stat.h>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include "DaoException.h"
#include "core/FileKind.h"
#include "core/Trace.h"

namespace {
// A connection is used by one thread only, so SQLite need not lock it at every call. A path is a file
// name, whatever it looks like: the one URI is the immutable reader's, made from the path below.
constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
constexpr int kReadOnlyFlags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX;
constexpr int kImmutableFlags = kReadOnlyFlags | SQLITE_OPEN_URI;

// Whether nobody can change the file: its folder takes no new file from anyone, by its permissions or as
// part of a read-only file system, and none from this process either, so no writer can make the log and
// shared-memory files that SQLite writes beside it, nor a reader the ones that it reads through; and no
// log with pages in it lies there already. Such a file is read immutably, without those files.
bool NobodyCanWrite(const QString& path)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    struct stat folderStatus { };
    struct statvfs system { };
    if (::access(folder.constData(), W_OK) == 0 || ::stat(folder.constData(), &folderStatus) != 0
        || ::statvfs(folder.constData(), &system) != 0)
        return false;
    if ((folderStatus.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 && (system.f_flag & ST_RDONLY) == 0)
        return false;
    struct stat log { };
    return ::stat(QFile::encodeName(path + QLatin1String("-wal")).constData(), &log) != 0 || log.st_size == 0;
}

// The immutable reader's URI: every byte of the absolute path but the unreserved ones and the slashes is
// percent-encoded, so that a '?', '#' or '%' in a name stays part of the name.
QByteArray ImmutableUri(const QString& path)
{
    return "file:" + QUrl::toPercentEncoding(QFile::encodeName(QFileInfo(path).absoluteFilePath()), "/")
        + "?mode=ro&immutable=1";
}

std::atomic<int> g_cacheKiB { CDaoDatabase::DefaultCacheKiB };
std::atomic<int> g_busyTimeoutMs { CDaoDatabase::DefaultBusyTimeoutMs };

// Which file a path names now; none when nothing is there.
std::optional<std::pair<std::uint64_t, std::uint64_t>> FileAt(const QString& path)
{
    struct stat info { };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return std::pair<std::uint64_t, std::uint64_t>(info.st_dev, info.st_ino);
}
} // namespace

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
    } catch (const CDaoException& e) {
        Close();
        // SQLite's own text blames the database, which is writable: its folder is what is not.
        if (e.m_nErrorCode == SQLITE_READONLY_DIRECTORY)
            throw CDaoException(e.m_nErrorCode,
                QStringLiteral("The folder '%1' must be writable: SQLite keeps its side files (%2-wal, "
                               "%2-shm) next to the database.")
                    .arg(QFileInfo(path).absolutePath(), QFileInfo(path).fileName()));
        throw;
    }
}

void CDaoDatabase::OpenReadOnly(const QString& path)
{
    Connect(path, NobodyCanWrite(path) ? kImmutableFlags : kReadOnlyFlags);
    try {
        // The last connection to close would copy the log into the file; a reader leaves that to a writer.
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        SetBusyWait();
        Execute(QStringLiteral("SELECT count(*) FROM sqlite_schema"));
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
    // SQLite would wait on a pipe for a program at its other end, for ever when none comes.
    if (NotARegularFile(path))
        throw CDaoException(SQLITE_CANTOPEN, QStringLiteral("not a regular file"));
    const QByteArray name = flags == kImmutableFlags ? ImmutableUri(path) : QFile::encodeName(path);
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(name.constData(), &db, flags, nullptr);
    m_db = db;
    m_path = path;
    m_busyTimeoutMs = g_busyTimeoutMs;
    if (rc != SQLITE_OK) {
        const CDaoException error = CDaoException::FromConnection(m_db, rc);
        Close();
        throw error;
    }
    sqlite3_extended_result_codes(m_db, 1);
    m_file = FileAt(path);
}

void CDaoDatabase::SetBusyWait()
{
    if (m_stopWaiting)
        sqlite3_busy_handler(m_db, &CDaoDatabase::OnBusy, this);
    else
        sqlite3_busy_timeout(m_db, m_busyTimeoutMs);
}

void CDaoDatabase::Configure()
{
    SetBusyWait();
    Execute(QStringLiteral("PRAGMA journal_mode=WAL"));
    Execute(QStringLiteral("PRAGMA synchronous=FULL"));
    Execute(QStringLiteral("PRAGMA cache_size=-%1").arg(g_cacheKiB.load()));
    // The log is cut back to this size once it has been copied into the file.
    Execute(QStringLiteral("PRAGMA journal_size_limit=67108864"));
}

void CDaoDatabase::SetCacheKiB(int kib)
{
    g_cacheKiB = kib;
}

void CDaoDatabase::SetBusyTimeoutMs(int ms)
{
    g_busyTimeoutMs = ms;
}

bool CDaoDatabase::NamesAnotherFile() const
{
    return m_db && FileAt(m_path) != m_file;
}

void CDaoDatabase::StopWaitingWhen(const std::atomic<bool>* flag)
{
    m_stopWaiting = flag;
    if (m_db)
        sqlite3_busy_handler(m_db, &CDaoDatabase::OnBusy, this);
}

int CDaoDatabase::OnBusy(void* self, int count)
{
    constexpr int stepMs = 10;
    const auto* database = static_cast<const CDaoDatabase*>(self);
    if (database->m_stopWaiting->load() || count * stepMs >= database->m_busyTimeoutMs)
        return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
    return 1;
}

void CDaoDatabase::Close()
{
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

long long CDaoDatabase::Execute(const QString& sql, const std::vector<SqlValue>& params)
{
    CDaoStatement statement = Prepare(sql);
    statement.BindAll(params);
    return statement.Execute();
}

CDaoStatement CDaoDatabase::Prepare(const QString& sql, CDaoStatement::Use use)
{
    if (!m_db)
        throw CDaoException(SQLITE_MISUSE, QStringLiteral("The database is not open."));
    return CDaoStatement(m_db, sql, use);
}

bool CDaoDatabase::InTransaction() const
{
    return m_db && !sqlite3_get_autocommit(m_db);
}

CDaoTransaction::CDaoTransaction(CDaoDatabase& db)
    : m_db(db)
{
    m_db.Execute(QStringLiteral("BEGIN IMMEDIATE"));
}

CDaoTransaction::~CDaoTransaction()
{
    // An error such as a full disk or an I/O error has SQLite roll the transaction back itself, and
    // there is nothing left to roll back.
    if (m_done || !m_db.InTransaction())
        return;
    try {
        m_db.Execute(QStringLiteral("ROLLBACK"));
    } catch (const CDaoException& e) {
        Trace("Rollback: '%s'\n", qUtf8Printable(e.m_strDescription));
    }
}

void CDaoTransaction::Commit()
{
    m_db.Execute(QStringLiteral("COMMIT"));
    m_done = true;
}

CDaoReadTransaction::CDaoReadTransaction(CDaoDatabase& db, const char* reader)
    : m_db(db)
    , m_reader(reader)
{
    m_db.Execute(QStringLiteral("BEGIN"));
}

CDaoReadTransaction::~CDaoReadTransaction()
{
    // An error while reading may have had SQLite end the transaction already.
    if (!m_db.InTransaction())
        return;
    try {
        m_db.Execute(QStringLiteral("COMMIT"));
    } catch (const CDaoException& e) {
        Trace("%s: the read transaction did not end: '%s'\n", m_reader, qUtf8Printable(e.m_strDescription));
    }
}
