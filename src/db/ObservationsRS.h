#pragma once

#include "DaoRecordset.h"

// A row of Observations or LatestReadings, which share their columns. A file of earlier versions has no
// ObsTimeUtc: a recordset made for it leaves m_ObsTimeUtc out of its statements.
class CObservationsRS : public CDaoRecordset {
public:
    // The statements of each use, for a file with instants or without.
    struct Uses {
        // Every observation, to add to.
        CDaoRecordsetSql observations;
        // Every station's latest reading.
        CDaoRecordsetSql latestReadings;
        // The latest reading of the station numbered ?1, to change, or to add when it has none.
        CDaoRecordsetSql latestReadingOfStation;
        // The latest reading of the station named ?1.
        CDaoRecordsetSql latestReadingOfStationNamed;
    };

    // withInstant: the file's tables have ObsTimeUtc (any layout but the earlier versions' text one).
    CObservationsRS(CDaoDatabase* database, bool withInstant);

    // This recordset's statements.
    const Uses& Sql() const;

    // The row's time as a person reads it: its instant's local time on this computer, or the stored
    // ObsTime where the row has no instant.
    DateTime ShownTime() const;

    CDaoField<std::int32_t> m_StationID { 0 };
    CDaoField<DateTime> m_ObsTime { DateTime() };
    CDaoField<float> m_AirTemp { 0.0f };
    CDaoField<std::int16_t> m_WindDirID { 0 };
    CDaoField<float> m_WindSpeed { 0.0f };
    CDaoField<std::int64_t> m_ObsTimeUtc { 0 };

protected:
    const CDaoRecordsetSql& GetDefaultSQL() const override;
    void DoFieldExchange(CDaoFieldExchange& fx) override;

private:
    bool m_withInstant;
};
