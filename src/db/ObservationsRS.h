#pragma once

#include "DaoRecordset.h"

// A row of Observations or LatestReadings, which share their five columns.
class CObservationsRS : public CDaoRecordset {
public:
    // Every observation, to add to.
    static const CDaoRecordsetSql Observations;
    // Every station's latest reading.
    static const CDaoRecordsetSql LatestReadings;
    // The latest reading of the station numbered ?1, to change, or to add when it has none.
    static const CDaoRecordsetSql LatestReadingOfStation;
    // The latest reading of the station named ?1.
    static const CDaoRecordsetSql LatestReadingOfStationNamed;

    explicit CObservationsRS(CDaoDatabase* database);

    CDaoField<std::int32_t> m_StationID { 0 };
    CDaoField<DateTime> m_ObsTime { DateTime() };
    CDaoField<float> m_AirTemp { 0.0f };
    CDaoField<std::int16_t> m_WindDirID { 0 };
    CDaoField<float> m_WindSpeed { 0.0f };

protected:
    const CDaoRecordsetSql& GetDefaultSQL() const override;
    void DoFieldExchange(CDaoFieldExchange& fx) override;
};
