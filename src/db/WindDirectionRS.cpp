/*
 * Reads the wind directions' numbers, names and angles into typed fields, one record at a time.
 * DoFieldExchange lists the columns in the order that Directions selects them.
 */
#include "WindDirectionRS.h"

const CDaoRecordsetSql CWindDirectionRS::Directions {
    QStringLiteral("SELECT DirectionID, Direction, Angle FROM WindDirection"),
    QString(),
    QString(),
};

CWindDirectionRS::CWindDirectionRS(CDaoDatabase* database)
    : CDaoRecordset(database)
{ }

const CDaoRecordsetSql& CWindDirectionRS::GetDefaultSQL() const
{
    return Directions;
}

void CWindDirectionRS::DoFieldExchange(CDaoFieldExchange& fx)
{
    fx.Field("[DirectionID]", m_DirectionID);
    fx.Field("[Direction]", m_Direction);
    fx.Field("[Angle]", m_Angle);
}
