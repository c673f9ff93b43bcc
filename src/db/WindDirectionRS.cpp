/*
 * Ties the wind direction recordset to its table and binds each column to the member that holds
 * its value.
 */
#include "WindDirectionRS.h"

CWindDirectionRS::CWindDirectionRS(CDaoDatabase* database)
    : CDaoRecordset(database)
{ }

QString CWindDirectionRS::GetDefaultSQL() const
{
    return QStringLiteral("[WindDirection]");
}

void CWindDirectionRS::DoFieldExchange(CDaoFieldExchange& fx)
{
    fx.Field("[DirectionID]", m_DirectionID);
    fx.Field("[Direction]", m_Direction);
    fx.Field("[Angle]", m_Angle);
}
