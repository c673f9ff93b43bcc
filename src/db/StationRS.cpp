/*
 * Maps table Station to a recordset: the default query selects the two columns that the field
 * exchange pairs with members.
 */
#include "StationRS.h"

const CDaoRecordsetSql CStationRS::Stations {
    QStringLiteral("SELECT StationID, Station FROM Station"),
    QString(),
    QString(),
};

CStationRS::CStationRS(CDaoDatabase* database)
    : CDaoRecordset(database)
{ }

const CDaoRecordsetSql& CStationRS::GetDefaultSQL() const
{
    return Stations;
}

void CStationRS::DoFieldExchange(CDaoFieldExchange& fx)
{
    // Keep these names in step with the columns Stations selects.
    fx.Field("[StationID]", m_StationID);
    fx.Field("[Station]", m_Station);
}
