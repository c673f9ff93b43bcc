#pragma once

#include "core/PropertyPage.h"

class QComboBox;
struct AppSettings;

// The Units page of the options sheet: the units the window shows speeds and temperatures in. The
// database keeps knots and degrees C whatever is chosen.
class CUnitsPpg : public CPropertyPage {
    Q_OBJECT
public:
    explicit CUnitsPpg(AppSettings& settings, QWidget* parent = nullptr);

    bool OnKillActive() override;
    bool OnApply() override;

protected:
    void OnInitDialog() override;

private:
    AppSettings& m_settings;
    QComboBox* m_speedList;
    QComboBox* m_temperatureList;
    // The names as the settings hold them; a name the program does not know stays until a choice.
    QString m_speedName;
    QString m_temperatureName;
    bool m_speedChosen = false;
    bool m_temperatureChosen = false;
};
