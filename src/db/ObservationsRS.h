#pragma once

#include "DaoRecordset.h"

// A row of Observations or LatestReadings, which share their five columns.
class CObservationsRS : public CDaoRecordset {
public:
    explicit CObservationsRS(CDaoDatabase* database);

    CDaoField<std::int32_t> m_StationID { 0 };
    CDaoField<DateTime> m_ObsTime { DateTime() };
    CDaoField<float> m_AirTemp { 0.0f };
    CDaoField<std::int16_t> m_WindDirID { 0 };
    CDaoField<float> m_WindSpeed { 0.0f };

protected:
    QString GetDefaultSQL() const override;
    void DoFieldExchange(CDaoFieldExchange& fx) override;
};
