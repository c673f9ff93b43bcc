/*
 * Gives code that steps through the stations two typed fields, a number and a name, which
 * LoadStations reads at each record.
 */
#pragma once

#include "DaoRecordset.h"

class CStationRS : public CDaoRecordset {
public:
    // Every station, read-only: AddStation registers new ones.
    static const CDaoRecordsetSql Stations;

    explicit CStationRS(CDaoDatabase* database);

    CDaoField<std::int32_t> m_StationID { 0 };
    CDaoField<QString> m_Station;

protected:
    const CDaoRecordsetSql& GetDefaultSQL() const override;
    void DoFieldExchange(CDaoFieldExchange& fx) override;
};
