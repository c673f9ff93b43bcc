#include "ObservationsRS.h"

#include "core/Instant.h"

namespace {
CObservationsRS::Uses MakeUses(bool withInstant)
{
    const QString columns = withInstant
        ? QStringLiteral("StationID, ObsTime, AirTemp, WindDirID, WindSpeed, ObsTimeUtc")
        : QStringLiteral("StationID, ObsTime, AirTemp, WindDirID, WindSpeed");
    const QString values
        = withInstant ? QStringLiteral("?1, ?2, ?3, ?4, ?5, ?6") : QStringLiteral("?1, ?2, ?3, ?4, ?5");
    const QString assignments = withInstant
        ? QStringLiteral("StationID = ?1, ObsTime = ?2, AirTemp = ?3, WindDirID = ?4, WindSpeed = ?5, "
                         "ObsTimeUtc = ?6 WHERE rowid = ?7")
        : QStringLiteral("StationID = ?1, ObsTime = ?2, AirTemp = ?3, WindDirID = ?4, WindSpeed = ?5 "
                         "WHERE rowid = ?6");
    return {
        { QStringLiteral("SELECT %1 FROM Observations").arg(columns),
            QStringLiteral("INSERT INTO Observations (%1) VALUES (%2)").arg(columns, values), QString() },
        { QStringLiteral("SELECT %1 FROM LatestReadings").arg(columns), QString(), QString() },
        { QStringLiteral("SELECT %1, rowid FROM LatestReadings WHERE StationID = ?1").arg(columns),
            QStringLiteral("INSERT INTO LatestReadings (%1) VALUES (%2)").arg(columns, values),
            QStringLiteral("UPDATE LatestReadings SET %1").arg(assignments) },
        { QStringLiteral(
              "SELECT %1 FROM LatestReadings WHERE StationID = (SELECT StationID FROM Station WHERE "
              "Station = ?1)")
                .arg(columns),
            QString(), QString() },
    };
}

const CObservationsRS::Uses kWithInstant = MakeUses(true);
const CObservationsRS::Uses kWithoutInstant = MakeUses(false);
} // namespace

CObservationsRS::CObservationsRS(CDaoDatabase* database, bool withInstant)
    : CDaoRecordset(database)
    , m_withInstant(withInstant)
{ }

const CObservationsRS::Uses& CObservationsRS::Sql() const
{
    return m_withInstant ? kWithInstant : kWithoutInstant;
}

DateTime CObservationsRS::ShownTime() const
{
    return m_withInstant && !m_ObsTimeUtc.IsNull() ? LocalOfInstant(m_ObsTimeUtc) : m_ObsTime.Value();
}

const CDaoRecordsetSql& CObservationsRS::GetDefaultSQL() const
{
    return Sql().observations;
}

void CObservationsRS::DoFieldExchange(CDaoFieldExchange& fx)
{
    fx.Field("[StationID]", m_StationID);
    fx.Field("[ObsTime]", m_ObsTime);
    fx.Field("[AirTemp]", m_AirTemp);
    fx.Field("[WindDirID]", m_WindDirID);
    fx.Field("[WindSpeed]", m_WindSpeed);
    if (m_withInstant)
        fx.Field("[ObsTimeUtc]", m_ObsTimeUtc);
}
