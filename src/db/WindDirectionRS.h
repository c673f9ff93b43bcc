#pragma once

#include "DaoRecordset.h"

class CWindDirectionRS : public CDaoRecordset {
public:
    // Every direction, read-only: the sixteen are written when the file is made.
    static const CDaoRecordsetSql Directions;

    explicit CWindDirectionRS(CDaoDatabase* database);

    CDaoField<std::int16_t> m_DirectionID { 0 };
    CDaoField<QString> m_Direction;
    CDaoField<float> m_Angle { 0.0f };

protected:
    const CDaoRecordsetSql& GetDefaultSQL() const override;
    void DoFieldExchange(CDaoFieldExchange& fx) override;
};
