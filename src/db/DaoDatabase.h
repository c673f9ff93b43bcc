#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include <QString>

#include "CacheMap.h"
#include "DaoStatement.h"

struct sqlite3;
class CDaoDatabase;

// A compiled statement borrowed from the connection's cache, reset and handed back when it goes.
class CStatementLease {
public:
    CStatementLease() = default;
    CStatementLease(CStatementLease&& other) noexcept;
    CStatementLease& operator=(CStatementLease&& other) noexcept;
    ~CStatementLease();

    CDaoStatement* operator->() const { return m_statement; }
    CDaoStatement& operator*() const { return *m_statement; }
    explicit operator bool() const { return m_statement != nullptr; }

private:
    friend class CDaoDatabase;
    CStatementLease(CDaoStatement* cached, bool* busy);
    explicit CStatementLease(std::unique_ptr<CDaoStatement> own);
    void Release();

    CDaoStatement* m_statement = nullptr;
    bool* m_busy = nullptr;
    std::unique_ptr<CDaoStatement> m_own;
};

// One connection to an observations database. Opening never creates a file; only Create does.
// Failures raise CDaoException.
class CDaoDatabase {
public:
    static constexpr int BusyTimeoutMs = 5000;

    CDaoDatabase() = default;
    ~CDaoDatabase();
    CDaoDatabase(const CDaoDatabase&) = delete;
    CDaoDatabase& operator=(const CDaoDatabase&) = delete;

    // Read-write on an existing database file, in WAL mode with full syncs.
    void Open(const QString& path);
    // A new file; refused when something is at the path already.
    void Create(const QString& path);
    void Close();
    bool IsOpen() const { return m_db != nullptr; }
    const QString& Path() const { return m_path; }

    // Runs one statement, applied whole or not at all; the number of records it changed.
    long long Execute(const QString& sql, const std::vector<SqlValue>& params = {});
    // The compiled statement for sql, compiled once and reused while no one else holds it.
    CStatementLease Prepare(const QString& sql);
    // How many statements this connection has compiled.
    long long CompiledStatements() const { return m_compiled; }
    long long LastInsertRowId() const;

    sqlite3* Handle() const { return m_db; }

private:
    struct Cached {
        std::unique_ptr<CDaoStatement> statement;
        bool busy = false;
    };

    void Configure();

    sqlite3* m_db = nullptr;
    QString m_path;
    std::unordered_map<QString, Cached, QtHasher> m_cache;
    long long m_compiled = 0;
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

// A savepoint inside a transaction, rolled back to unless released.
class CDaoSavepoint {
public:
    CDaoSavepoint(CDaoDatabase& db, const char* name);
    ~CDaoSavepoint();
    CDaoSavepoint(const CDaoSavepoint&) = delete;
    CDaoSavepoint& operator=(const CDaoSavepoint&) = delete;

    void Release();

private:
    CDaoDatabase& m_db;
    QString m_name;
    bool m_done = false;
};
