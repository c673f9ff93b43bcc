#pragma once

#include <QString>
#include <QStringList>

#include "db/DaoDatabase.h"
#include "db/DaoException.h"

// The rows of a query, each as its columns' texts joined by "|" ("NULL" for a null).
inline QStringList Rows(CDaoDatabase& db, const QString& sql, const std::vector<SqlValue>& params = {})
{
    CDaoStatement statement = db.Prepare(sql);
    statement.BindAll(params);
    QStringList rows;
    while (statement.Step()) {
        QStringList columns;
        for (int c = 0; c < statement.ColumnCount(); ++c)
            columns << (statement.ColumnIsNull(c) ? QStringLiteral("NULL") : statement.ColumnText(c));
        rows << columns.join(u'|');
    }
    return rows;
}

inline QString Scalar(CDaoDatabase& db, const QString& sql, const std::vector<SqlValue>& params = {})
{
    const QStringList rows = Rows(db, sql, params);
    return rows.isEmpty() ? QString() : rows.first();
}

// The code of the exception that f raises, or 0 when it raises none.
template <class F> int ErrorCode(F f)
{
    try {
        f();
    } catch (const CDaoException& e) {
        return e.m_nErrorCode;
    }
    return 0;
}

// Adds to Observations the rows of query, a VALUES list or a SELECT (with its own WITH if need be) of the
// five columns that every file has (StationID, ObsTime, AirTemp, WindDirID, WindSpeed), each with the
// instant of its ObsTime in this computer's zone, as the recorder keeps it. verb may be "INSERT OR IGNORE".
inline long long InsertObservations(CDaoDatabase& db, const QString& query,
    const std::vector<SqlValue>& params = {}, const QString& verb = QStringLiteral("INSERT"))
{
    return db.Execute(
        QStringLiteral("WITH r (a, b, c, d, e) AS (%1) %2 INTO Observations (StationID, ObsTime, "
                       "AirTemp, WindDirID, WindSpeed, ObsTimeUtc) SELECT a, b, c, d, e, "
                       "unixepoch(b, 'utc') FROM r")
            .arg(query, verb),
        params);
}

// The same for LatestReadings.
inline long long InsertLatestReadings(
    CDaoDatabase& db, const QString& query, const std::vector<SqlValue>& params = {})
{
    return db.Execute(
        QStringLiteral("WITH r (a, b, c, d, e) AS (%1) INSERT INTO LatestReadings (StationID, "
                       "ObsTime, AirTemp, WindDirID, WindSpeed, ObsTimeUtc) SELECT a, b, c, d, e, "
                       "unixepoch(b, 'utc') FROM r")
            .arg(query),
        params);
}
