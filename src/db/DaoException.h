#pragma once

#include <exception>
#include <string>

#include <QString>

struct sqlite3;

// A database failure: 3022 for a duplicate value in a unique index or primary key, otherwise SQLite's
// extended result code, with a description.
class CDaoException : public std::exception {
public:
    static constexpr int DuplicateKey = 3022;

    CDaoException(int code, QString description);

    // The connection's last error for result code rc.
    static CDaoException FromConnection(sqlite3* db, int rc);

    // The file is damaged, or is not a database at all.
    bool IsDamage() const;
    // Another connection held a lock beyond the busy timeout (SQLITE_BUSY, SQLITE_LOCKED): the same write
    // can work later.
    bool IsLocked() const;

    int m_nErrorCode;
    QString m_strDescription;

    const char* what() const noexcept override { return m_what.c_str(); }

private:
    std::string m_what;
};
