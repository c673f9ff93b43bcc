/*
 * Turns SQLite's result codes and messages into exceptions, and sorts them by what a caller can do
 * about them.
 */
#include "DaoException.h"

#include <sqlite3.h>

// m_what is built from the member, as description has been moved from by then.
CDaoException::CDaoException(int code, QString description)
    : m_nErrorCode(code)
    , m_strDescription(std::move(description))
    , m_what(m_strDescription.toStdString())
{ }

CDaoException CDaoException::FromConnection(sqlite3* db, int rc)
{
    const int extended = db ? sqlite3_extended_errcode(db) : rc;
    const QString message = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    if (extended == SQLITE_CONSTRAINT_UNIQUE || extended == SQLITE_CONSTRAINT_PRIMARYKEY)
        return CDaoException(DuplicateKey, message);
    return CDaoException(extended, message);
}

bool CDaoException::IsDamage() const
{
    // The low byte of an extended code is its primary code: 779 (SQLITE_CORRUPT_INDEX) & 0xFF is
    // 11, SQLITE_CORRUPT. DuplicateKey is no SQLite code, so it is kept out.
    const int primary = m_nErrorCode == DuplicateKey ? 0 : (m_nErrorCode & 0xFF);
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

bool CDaoException::IsLocked() const
{
    const int primary = m_nErrorCode == DuplicateKey ? 0 : (m_nErrorCode & 0xFF);
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}
