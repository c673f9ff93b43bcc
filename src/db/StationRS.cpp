/*
 * Pairs a station's number and name with members.
 */
#include "StationRS.h"

CStationRS::CStationRS(CDaoDatabase* database)
    : CDaoRecordset(database)
{ }

QString CStationRS::GetDefaultSQL() const
{
    return QStringLiteral("[Station]");
}

void CStationRS::DoFieldExchange(CDaoFieldExchange& fx)
{
    fx.Field("[StationID]", m_StationID);
    // A table from CreateDatabase refuses an empty name or one over 50 characters.
    fx.Field("[Station]", m_Station);
}
