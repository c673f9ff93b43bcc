/*
 * Converts between instants and what a file's time column holds: an integer in ObsTimeUtc or
 * local-time text in ObsTime. The layout taken at construction makes that choice for the key's
 * whole life.
 */
#include "TimeKey.h"

#include "DaoDatabase.h"
#include "DaoStatement.h"

CTimeKey::CTimeKey(CDaoDatabase& db)
    : m_layout(ReadObservationLayout(db))
{ }

CTimeKey::CTimeKey(ObservationLayout layout)
    : m_layout(layout)
{ }

QString CTimeKey::Column() const
{
    return ByInstant() ? QStringLiteral("ObsTimeUtc") : QStringLiteral("ObsTime");
}

SqlValue CTimeKey::Value(Instant at) const
{
    if (ByInstant())
        return std::int64_t(at);
    return LocalOfInstant(at);
}

void CTimeKey::Bind(CDaoStatement& statement, int index, Instant at) const
{
    statement.Bind(index, Value(at));
}

Instant CTimeKey::Read(const CDaoStatement& statement, int column) const
{
    return ByInstant() ? statement.ColumnInt(column) : InstantOfLocal(statement.ColumnDateTime(column));
}

bool CTimeKey::Holds(const CDaoStatement& statement, int column) const
{
    if (statement.ColumnIsNull(column))
        return false;
    // A non-null integer needs no further test, but text must parse, because Read converts it
    // unchecked.
    return ByInstant() || statement.ColumnDateTime(column).IsValid();
}
