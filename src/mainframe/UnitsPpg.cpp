#include "UnitsPpg.h"

#include <QComboBox>
#include <QFormLayout>

#include "analysis/Units.h"
#include "mainframe/UnitChoices.h"
#include "settings/AppSettings.h"

namespace {
// The name of the unit the window shows for a stored name: the default's for one it does not know.
QString ShownSpeed(const QString& name)
{
    return UnitName(SpeedUnitNamed(name).value_or(SpeedUnit::Knots));
}

QString ShownTemperature(const QString& name)
{
    return UnitName(TemperatureUnitNamed(name).value_or(TemperatureUnit::Celsius));
}
} // namespace

CUnitsPpg::CUnitsPpg(AppSettings& settings, QWidget* parent)
    : CPropertyPage(parent)
    , m_settings(settings)
    , m_speedList(new QComboBox(this))
    , m_temperatureList(new QComboBox(this))
    , m_speedName(settings.SpeedUnitName)
    , m_temperatureName(settings.TemperatureUnitName)
{
    setObjectName(QStringLiteral("UnitsPpg"));
    setWindowTitle(QStringLiteral("Units"));
    m_speedList->setObjectName(QStringLiteral("speedUnit"));
    m_temperatureList->setObjectName(QStringLiteral("temperatureUnit"));
    // Each entry holds the unit's settings name.
    for (const auto& choice : SpeedUnitChoices())
        m_speedList->addItem(choice.label, UnitName(choice.unit));
    for (const auto& choice : TemperatureUnitChoices())
        m_temperatureList->addItem(choice.label, UnitName(choice.unit));

    auto* layout = new QFormLayout(this);
    layout->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    layout->addRow(QStringLiteral("&Speed:"), m_speedList);
    layout->addRow(QStringLiteral("&Temperature:"), m_temperatureList);

    // Only the user's choice marks the page; showing the stored units does not.
    connect(m_speedList, &QComboBox::activated, this, [this] {
        m_speedChosen = true;
        SetModified(true);
    });
    connect(m_temperatureList, &QComboBox::activated, this, [this] {
        m_temperatureChosen = true;
        SetModified(true);
    });
}

void CUnitsPpg::OnInitDialog()
{
    m_speedList->setCurrentIndex(m_speedList->findData(ShownSpeed(m_speedName)));
    m_temperatureList->setCurrentIndex(m_temperatureList->findData(ShownTemperature(m_temperatureName)));
}

bool CUnitsPpg::OnKillActive()
{
    // A name the program does not know is kept as stored until the user chooses a unit in its place.
    if (m_speedChosen)
        m_speedName = m_speedList->currentData().toString();
    if (m_temperatureChosen)
        m_temperatureName = m_temperatureList->currentData().toString();
    return true;
}

bool CUnitsPpg::OnApply()
{
    OnKillActive();
    m_settings.SpeedUnitName = m_speedName;
    m_settings.TemperatureUnitName = m_temperatureName;
    SetModified(false);
    return true;
}
