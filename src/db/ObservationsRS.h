#pragma once

#include "DaoRecordset.h"

// The columns of Observations and LatestReadings that files of earlier versions lack: ObsTimeUtc before the
// instants, WindGust and WindDirDeg before gusts and degrees were kept.
struct ObservationColumns {
    bool instant = true;
    bool gustAndDegrees = true;

    // What the open file's two tables have.
    static ObservationColumns Of(CDaoDatabase& db);
    bool operator==(const ObservationColumns&) const = default;
};

// A row of Observations or LatestReadings, which share their columns. A recordset made for a file of
// earlier versions leaves the columns that the file lacks out of its statements: their fields stay NULL.
class CObservationsRS : public CDaoRecordset {
public:
    // The statements of each use, for the columns a file has.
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

    CObservationsRS(CDaoDatabase* database, ObservationColumns columns);

    // This recordset's statements.
    const Uses& Sql() const;
    ObservationColumns Columns() const { return m_columns; }

    // The row's time as a person reads it: its instant's local time on this computer, or the stored
    // ObsTime where the row has no instant.
    DateTime ShownTime() const;

    CDaoField<std::int32_t> m_StationID { 0 };
    CDaoField<DateTime> m_ObsTime { DateTime() };
    CDaoField<float> m_AirTemp { 0.0f };
    CDaoField<std::int16_t> m_WindDirID { 0 };
    // A double, so that a speed converted from another unit is stored as it came.
    CDaoField<double> m_WindSpeed { 0.0 };
    CDaoField<std::int64_t> m_ObsTimeUtc { 0 };
    CDaoField<double> m_WindGust { 0.0 };
    CDaoField<double> m_WindDirDeg { 0.0 };

protected:
    const CDaoRecordsetSql& GetDefaultSQL() const override;
    void DoFieldExchange(CDaoFieldExchange& fx) override;

private:
    ObservationColumns m_columns;
};
