#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <QString>

#include "DaoStatement.h"

struct sqlite3;

// One connection to an observations database. Opening never creates a file; only Create does. Opening
// something other than a regular file (a pipe, a device, a folder) is refused. Failures raise CDaoException.
class CDaoDatabase {
public:
    // How long a statement waits for another connection's lock before it fails with SQLITE_BUSY.
    static constexpr int DefaultBusyTimeoutMs = 5000;
    // The busy timeout of every connection that this process opens from now on.
    static void SetBusyTimeoutMs(int ms);
    // Recording a page updates the index all over a large file, and the default 2 MiB cache would send
    // those pages to disk and back in the middle of the transaction.
    static constexpr int DefaultCacheKiB = 32768;
    // The page cache of every connection that this process opens from now on.
    static void SetCacheKiB(int kib);

    CDaoDatabase() = default;
    ~CDaoDatabase();
    CDaoDatabase(const CDaoDatabase&) = delete;
    CDaoDatabase& operator=(const CDaoDatabase&) = delete;

    // Read-write on an existing database file, in WAL mode with full syncs.
    void Open(const QString& path);
    // Read-only on an existing database file, with SQLite's default page cache and the file's journal mode
    // as it is: for readers that must change nothing, while a writer goes on in another connection. A file
    // in a folder that nobody can write is read immutably, as nobody can write it either: SQLite could
    // not make the side files it reads through there.
    void OpenReadOnly(const QString& path);
    // A new file; refused when something is at the path already.
    void Create(const QString& path);
    void Close();
    bool IsOpen() const { return m_db != nullptr; }
    // The path it was opened with, for a reader that opens the same file on connections of its own.
    const QString& Path() const { return m_path; }

    // Runs one statement, applied whole or not at all; the number of records it changed.
    long long Execute(const QString& sql, const std::vector<SqlValue>& params = {});
    // One statement compiled for its caller, who binds, steps and reads it, and keeps it to run it again.
    CDaoStatement Prepare(const QString& sql, CDaoStatement::Use use = CDaoStatement::Use::Once);
    // Inside a transaction that BEGIN opened and nothing has ended yet.
    bool InTransaction() const;

    // The path it was opened with names another file now (one put in its place by a rename), or none: the
    // connection still reads the file it opened.
    bool NamesAnotherFile() const;

    // Waits for another connection's lock up to the busy timeout as usual, but gives up as soon as the flag
    // is set, so that a thread asked to stop is never held up by another program's transaction. The flag
    // outlives the connection.
    void StopWaitingWhen(const std::atomic<bool>* flag);

private:
    void Connect(const QString& path, int flags);
    void SetBusyWait();
    void Configure();
    static int OnBusy(void* self, int count);

    sqlite3* m_db = nullptr;
    const std::atomic<bool>* m_stopWaiting = nullptr;
    int m_busyTimeoutMs = DefaultBusyTimeoutMs;
    QString m_path;
    // The device and inode of the file opened.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> m_file;
};

// A write transaction, rolled back unless committed. It takes the write lock at once, so that a page's
// rows never wait half-way for another writer.
class CDaoTransaction {
public:
    explicit CDaoTransaction(CDaoDatabase& db);
    ~CDaoTransaction();
    CDaoTransaction(const CDaoTransaction&) = delete;
    CDaoTransaction& operator=(const CDaoTransaction&) = delete;

    void Commit();

private:
    CDaoDatabase& m_db;
    bool m_done = false;
};

// A read transaction, so that every statement in it reads one state of the file while others write to it.
// It ends when it goes; an end that fails is traced after the reader's name.
class CDaoReadTransaction {
public:
    CDaoReadTransaction(CDaoDatabase& db, const char* reader);
    ~CDaoReadTransaction();
    CDaoReadTransaction(const CDaoReadTransaction&) = delete;
    CDaoReadTransaction& operator=(const CDaoReadTransaction&) = delete;

private:
    CDaoDatabase& m_db;
    const char* m_reader;
};
