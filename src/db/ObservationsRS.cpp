/*
 * Pairs the five columns of an observation row with typed members, reading Observations by
 * default.
 */
#include "ObservationsRS.h"

CObservationsRS::CObservationsRS(CDaoDatabase* database)
    : CDaoRecordset(database)
{ }

QString CObservationsRS::GetDefaultSQL() const
{
    return QStringLiteral("[Observations]");
}

void CObservationsRS::DoFieldExchange(CDaoFieldExchange& fx)
{
    // The names carry no table, so the same list fits LatestReadings.
    fx.Field("[StationID]", m_StationID);
    fx.Field("[ObsTime]", m_ObsTime);
    fx.Field("[AirTemp]", m_AirTemp);
    fx.Field("[WindDirID]", m_WindDirID);
    fx.Field("[WindSpeed]", m_WindSpeed);
}
