#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include <QString>

#include "core/DateTime.h"

struct sqlite3;
struct sqlite3_stmt;

// A value for a statement parameter. Every outside value (names, dates) enters SQL this way.
using SqlValue = std::variant<std::monostate, std::int64_t, double, QString, DateTime>;

// One compiled statement; owns its sqlite3_stmt.
class CDaoStatement {
public:
    // Compiles exactly one statement; trailing text after it is refused.
    CDaoStatement(sqlite3* db, const QString& sql);
    ~CDaoStatement();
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

    // True when a row is there to read; false when the statement is done.
    bool Step();
    // Ready to run again, with no parameters bound.
    void Reset();

    int ColumnCount() const;
    QString ColumnName(int column) const;
    bool ColumnIsNull(int column) const;
    std::int64_t ColumnInt(int column) const;
    double ColumnDouble(int column) const;
    QString ColumnText(int column) const;
    DateTime ColumnDateTime(int column) const;

    const QString& Sql() const { return m_sql; }

private:
    void Check(int rc) const;

    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
    QString m_sql;
};
