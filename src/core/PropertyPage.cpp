#include "PropertyPage.h"

void CPropertyPage::OnSetActive()
{
    if (m_shown)
        return;
    m_shown = true;
    OnInitDialog();
}

void CPropertyPage::SetModified(bool modified)
{
    if (modified == m_modified)
        return;
    m_modified = modified;
    emit modifiedChanged(modified);
}
