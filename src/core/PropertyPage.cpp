#include "PropertyPage.h"

#include <QLineEdit>

#include "DialogBuilder.h"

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

void CPropertyPage::FocusFirstControl()
{
    QWidget* first = FirstTabStop(*this);
    if (!first)
        return;
    first->setFocus(Qt::TabFocusReason);
    // Selected from the end back to the start, so that the cursor, and with it the view, is at the start;
    // the focus the dialog gives as it shows keeps a selection that is already there.
    if (auto* edit = qobject_cast<QLineEdit*>(first))
        edit->setSelection(int(edit->text().size()), -int(edit->text().size()));
}
