/*
 * Runs one SQL statement through the SQLite C API and turns the failures of compiling, binding and
 * stepping into CDaoException. A run binds parameters, calls Step until it returns false and reads
 * columns after each true; Reset must come before the next run's binds, which SQLite refuses while
 * a statement is on a row. Text crosses as UTF-8 and date-times in their stored text form. The
 * column readers raise nothing and speak only of the current row.
 */
#include "DaoStatement.h"

#include <utility>

#include <sqlite3.h>

#include "DaoException.h"
#include "StoredValue.h"

CDaoStatement::CDaoStatement(sqlite3* db, const QString& sql, Use use)
    : m_db(db)
{
    const QByteArray text = sql.toUtf8();
    const char* tail = nullptr;
    const unsigned flags = use == Use::Kept ? SQLITE_PREPARE_PERSISTENT : 0;
    const int rc = sqlite3_prepare_v3(m_db, text.constData(), int(text.size()), flags, &m_stmt, &tail);
    if (rc != SQLITE_OK)
        throw CDaoException::FromConnection(m_db, rc);
    // SQLite reports success with a null statement for empty or comment-only text, and leaves tail
    // just past the first statement. "SELECT 1; " passes, its tail being blank, while "SELECT 1;
    // SELECT 2" leaves a second statement and is refused.
    if (!m_stmt || QByteArray(tail).trimmed().size() > 0) {
        // A constructor that throws gets no destructor call, so the statement has to be freed
        // here.
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        throw CDaoException(SQLITE_MISUSE, QStringLiteral("Expected exactly one statement: %1").arg(sql));
    }
}

CDaoStatement::~CDaoStatement()
{
    // A moved-from statement holds null, which sqlite3_finalize ignores.
    sqlite3_finalize(m_stmt);
}

CDaoStatement::CDaoStatement(CDaoStatement&& other) noexcept
    : m_db(other.m_db)
    , m_stmt(std::exchange(other.m_stmt, nullptr))
{ }

CDaoStatement& CDaoStatement::operator=(CDaoStatement&& other) noexcept
{
    // Without this test a self-assignment would finalize the very statement it goes on to keep.
    if (this != &other) {
        sqlite3_finalize(m_stmt);
        m_db = other.m_db;
        m_stmt = std::exchange(other.m_stmt, nullptr);
    }
    return *this;
}

void CDaoStatement::Check(int rc) const
{
    if (rc != SQLITE_OK)
        throw CDaoException::FromConnection(m_db, rc);
}

void CDaoStatement::BindNull(int index)
{
    Check(sqlite3_bind_null(m_stmt, index));
}

void CDaoStatement::BindInt(int index, std::int64_t value)
{
    Check(sqlite3_bind_int64(m_stmt, index, value));
}

void CDaoStatement::BindDouble(int index, double value)
{
    Check(sqlite3_bind_double(m_stmt, index, value));
}

void CDaoStatement::BindText(int index, const QString& value)
{
    const QByteArray text = value.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes before returning, as text is gone when this
    // function ends. An empty string binds as text of length 0, not as NULL.
    Check(sqlite3_bind_text(m_stmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT));
}

void CDaoStatement::BindDateTime(int index, const DateTime& value)
{
    if (!value.IsValid()) {
        BindNull(index);
        return;
    }
    const QByteArray text = ToStoredTime(value);
    Check(sqlite3_bind_text(m_stmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT));
}

void CDaoStatement::Bind(int index, const SqlValue& value)
{
    struct Binder {
        CDaoStatement& s;
        int i;
        void operator()(std::monostate) const { s.BindNull(i); }
        void operator()(std::int64_t v) const { s.BindInt(i, v); }
        void operator()(double v) const { s.BindDouble(i, v); }
        void operator()(const QString& v) const { s.BindText(i, v); }
        void operator()(const DateTime& v) const { s.BindDateTime(i, v); }
    };
    std::visit(Binder { *this, index }, value);
}

void CDaoStatement::BindAll(const std::vector<SqlValue>& values)
{
    // values[0] goes to parameter 1. Parameters beyond the list keep what they had, which is NULL
    // after a Reset.
    for (size_t i = 0; i < values.size(); ++i)
        Bind(int(i) + 1, values[i]);
}

void CDaoStatement::BindColumn(int index, const CDaoStatement& other, int column)
{
    // Passing SQLite's own value keeps its storage class, so an integer stays an integer and a
    // NULL stays NULL. The other statement must be on a row.
    Check(sqlite3_bind_value(m_stmt, index, sqlite3_column_value(other.m_stmt, column)));
}

bool CDaoStatement::Step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // The error is the connection's until the statement is reset; take it before resetting.
    const CDaoException error = CDaoException::FromConnection(m_db, rc);
    sqlite3_reset(m_stmt);
    throw error;
}

long long CDaoStatement::Execute()
{
    while (Step()) { }
    // The count belongs to the connection: the rows of its latest INSERT, UPDATE or DELETE,
    // without those its triggers changed. It speaks for this statement only when it is one of
    // these.
    return sqlite3_changes64(m_db);
}

void CDaoStatement::Reset()
{
    // sqlite3_reset repeats the error of the last step, which Step has already thrown, so its
    // result is dropped. It leaves the bindings in place, hence the second call.
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

int CDaoStatement::ColumnCount() const
{
    return sqlite3_column_count(m_stmt);
}

QString CDaoStatement::ColumnName(int column) const
{
    return QString::fromUtf8(sqlite3_column_name(m_stmt, column));
}

bool CDaoStatement::ColumnIsNull(int column) const
{
    // Ask this before reading the column as another type: SQLite leaves the type undefined once a
    // read has converted the value.
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

std::int64_t CDaoStatement::ColumnInt(int column) const
{
    // NULL reads as 0 here and in ColumnDouble, so where the difference matters ColumnIsNull has
    // to be asked first.
    return sqlite3_column_int64(m_stmt, column);
}

double CDaoStatement::ColumnDouble(int column) const
{
    return sqlite3_column_double(m_stmt, column);
}

QString CDaoStatement::ColumnText(int column) const
{
    // The text is fetched before its size, because this call may convert the value to UTF-8 and
    // the byte count must be that of the converted text.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    return QString::fromUtf8(text, sqlite3_column_bytes(m_stmt, column));
}

std::string_view CDaoStatement::ColumnUtf8(int column) const
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    return text ? std::string_view(text, std::size_t(sqlite3_column_bytes(m_stmt, column)))
                : std::string_view();
}

DateTime CDaoStatement::ColumnDateTime(int column) const
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    return FromStoredTime(text, sqlite3_column_bytes(m_stmt, column));
}
