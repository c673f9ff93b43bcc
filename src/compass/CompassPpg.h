#pragma once

#include "core/PropertyPage.h"

class QComboBox;
struct AppSettings;

// The Compass page of the options sheet: which compass picture the compass window draws.
class CCompassPpg : public CPropertyPage {
    Q_OBJECT
public:
    explicit CCompassPpg(AppSettings& settings, QWidget* parent = nullptr);

    bool OnKillActive() override;
    bool OnApply() override;

protected:
    void OnInitDialog() override;

private:
    AppSettings& m_settings;
    QComboBox* m_typeList;
    // The CompassType value: the entry index, -1 when no entry is current.
    int m_type;
};
