/*
 * Offers the compass picture as a two-entry list. The stored type is copied into m_type when the
 * page is made, shown by OnInitDialog, read back by OnKillActive and written to the settings by
 * OnApply, so a choice reaches the settings only when it is applied.
 */
#include "CompassPpg.h"

#include <QComboBox>
#include <QLabel>

#include "settings/AppSettings.h"
#include "core/DialogUnits.h"
#include "res/DialogTemplates.h"

namespace {
const DialogTemplate PageTemplate { 144, "Compass", 121, 26, "MS Sans Serif", 8, {} };
} // namespace

CCompassPpg::CCompassPpg(AppSettings& settings, QWidget* parent)
    : CPropertyPage(parent)
    , m_settings(settings)
    , m_type(settings.CompassType)
{
    setObjectName(QStringLiteral("CompassPpg"));
    setWindowTitle(QString::fromUtf8(PageTemplate.caption));
    setFont(DialogFont(PageTemplate));
    const DialogUnits units(font());
    setMinimumSize(units.Size(PageTemplate.cx, PageTemplate.cy));

    m_typeList = new QComboBox(this);
    m_typeList->setObjectName(QStringLiteral("compassType"));
    m_typeList->setGeometry(units.Rect({ DialogItemKind::ComboBox, 1027, "", 35, 7, 79, 14 }));
    // The order is the stored value: index 0 is SimpleCompass and 1 is BullsEyeCompass, so moving
    // an entry would change what saved settings mean.
    m_typeList->addItems({ QStringLiteral("Simple"), QStringLiteral("Bulls Eye") });
    auto* label = new QLabel(QStringLiteral("&Type"), this);
    label->setGeometry(units.Rect({ DialogItemKind::Label, -1, "", 7, 9, 17, 8 }));
    label->setBuddy(m_typeList);

    // Only the user's choice marks the page; showing the stored type does not.
    connect(m_typeList, &QComboBox::activated, this, [this] { SetModified(true); });
}

void CCompassPpg::OnInitDialog()
{
    // A stored type that names no entry leaves the list without a current entry.
    m_typeList->setCurrentIndex(m_type >= 0 && m_type < m_typeList->count() ? m_type : -1);
}

bool CCompassPpg::OnKillActive()
{
    m_type = m_typeList->currentIndex();
    return true;
}

bool CCompassPpg::OnApply()
{
    // Reads the list first; m_type may still hold the value from before the user's last choice.
    OnKillActive();
    m_settings.CompassType = m_type;
    SetModified(false);
    return true;
}
