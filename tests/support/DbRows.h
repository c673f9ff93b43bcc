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
