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

void CTimeKey::Bind(CDaoStatement& statement, int index, Instant at) const
{
    if (ByInstant())
        statement.BindInt(index, at);
    else
        statement.BindDateTime(index, LocalOfInstant(at));
}

Instant CTimeKey::Read(const CDaoStatement& statement, int column) const
{
    return ByInstant() ? statement.ColumnInt(column) : InstantOfLocal(statement.ColumnDateTime(column));
}

bool CTimeKey::Holds(const CDaoStatement& statement, int column) const
{
    if (statement.ColumnIsNull(column))
        return false;
    return ByInstant() || statement.ColumnDateTime(column).IsValid();
}
