#include "ObservationsRS.h"

const CDaoRecordsetSql CObservationsRS::Observations {
    QStringLiteral("SELECT StationID, ObsTime, AirTemp, WindDirID, WindSpeed FROM Observations"),
    QStringLiteral("INSERT INTO Observations (StationID, ObsTime, AirTemp, WindDirID, WindSpeed) "
                   "VALUES (?1, ?2, ?3, ?4, ?5)"),
    QString(),
};

const CDaoRecordsetSql CObservationsRS::LatestReadings {
    QStringLiteral("SELECT StationID, ObsTime, AirTemp, WindDirID, WindSpeed FROM LatestReadings"),
    QString(),
    QString(),
};

const CDaoRecordsetSql CObservationsRS::LatestReadingOfStation {
    QStringLiteral("SELECT StationID, ObsTime, AirTemp, WindDirID, WindSpeed, rowid FROM LatestReadings "
                   "WHERE StationID = ?1"),
    QStringLiteral("INSERT INTO LatestReadings (StationID, ObsTime, AirTemp, WindDirID, WindSpeed) "
                   "VALUES (?1, ?2, ?3, ?4, ?5)"),
    QStringLiteral("UPDATE LatestReadings SET StationID = ?1, ObsTime = ?2, AirTemp = ?3, WindDirID = ?4, "
                   "WindSpeed = ?5 WHERE rowid = ?6"),
};

const CDaoRecordsetSql CObservationsRS::LatestReadingOfStationNamed {
    QStringLiteral("SELECT StationID, ObsTime, AirTemp, WindDirID, WindSpeed FROM LatestReadings "
                   "WHERE StationID = (SELECT StationID FROM Station WHERE Station = ?1)"),
    QString(),
    QString(),
};

CObservationsRS::CObservationsRS(CDaoDatabase* database)
    : CDaoRecordset(database)
{ }

const CDaoRecordsetSql& CObservationsRS::GetDefaultSQL() const
{
    return Observations;
}

void CObservationsRS::DoFieldExchange(CDaoFieldExchange& fx)
{
    fx.Field("[StationID]", m_StationID);
    fx.Field("[ObsTime]", m_ObsTime);
    fx.Field("[AirTemp]", m_AirTemp);
    fx.Field("[WindDirID]", m_WindDirID);
    fx.Field("[WindSpeed]", m_WindSpeed);
}
