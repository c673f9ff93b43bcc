#pragma once

#include <cstdint>
#include <string_view>
#include <variant>
#include <vector>

#include <QString>

#include "core/DateTime.h"

struct sqlite3;
struct sqlite3_stmt;

// A value for a statement parameter. Every outside value (names, dates) enters SQL this way.
using SqlValue = std::variant<std::monostate, std::int64_t, double, QString, DateTime>;

// One compiled statement, made by CDaoDatabase::Prepare; owns its sqlite3_stmt. Whoever runs a statement
// again keeps it and resets it before each run, for no longer than its connection stays open.
class CDaoStatement {
public:
    // Kept says that the statement is kept for many runs, so that SQLite takes its memory from the heap
    // rather than from the connection's small store for passing statements.
    enum class Use { Once, Kept };

    ~CDaoStatement();
    CDaoStatement(CDaoStatement&& other) noexcept;
    CDaoStatement& operator=(CDaoStatement&& other) noexcept;
    CDaoStatement(const CDaoStatement&) = delete;
    CDaoStatement& operator=(const CDaoStatement&) = delete;

    // Parameters count from 1, as in SQLite; columns below count from 0.
    void BindNull(int index);
    void BindInt(int index, std::int64_t value);
    void BindDouble(int index, double value);
    void BindText(int index, const QString& value);
    void BindDateTime(int index, const DateTime& value); // an invalid date-time binds NULL
    void Bind(int index, const SqlValue& value);
    void BindAll(const std::vector<SqlValue>& values);
    // The value of a column of another statement's current row, exactly as the file holds it.
    void BindColumn(int index, const CDaoStatement& other, int column);

    // True when a row is there to read; false when the statement is done.
    bool Step();
    // Steps to the end; the number of records it changed.
    long long Execute();
    // Ready to run again, with no parameters bound.
    void Reset();

    int ColumnCount() const;
    QString ColumnName(int column) const;
    bool ColumnIsNull(int column) const;
    std::int64_t ColumnInt(int column) const;
    double ColumnDouble(int column) const;
    QString ColumnText(int column) const;
    // The column's text as UTF-8, empty for NULL, valid until the next Step or Reset.
    std::string_view ColumnUtf8(int column) const;
    DateTime ColumnDateTime(int column) const;

private:
    friend class CDaoDatabase;
    // Compiles exactly one statement; trailing text after it is refused.
    CDaoStatement(sqlite3* db, const QString& sql, Use use);

    void Check(int rc) const;

    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};
