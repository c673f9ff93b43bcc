/*
 * A recordset of stations whose current row is read through its two typed field members.
 */
#pragma once

#include "DaoRecordset.h"

class CStationRS : public CDaoRecordset {
public:
    explicit CStationRS(CDaoDatabase* database);

    CDaoField<std::int32_t> m_StationID { 0 };
    CDaoField<QString> m_Station;

protected:
    QString GetDefaultSQL() const override;
    void DoFieldExchange(CDaoFieldExchange& fx) override;
};
