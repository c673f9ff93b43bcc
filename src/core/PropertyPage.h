#pragma once

#include <QWidget>

// A page of an options sheet. It works on copies of what it shows until the sheet confirms it; the
// sheet calls these as it switches pages and confirms.
class CPropertyPage : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // The first showing fills the page's controls; later ones change nothing.
    void OnSetActive();
    // Focuses the page's first control, as the sheet does when it opens. A text field shows its start,
    // all of it selected as Tab selects it.
    void FocusFirstControl();
    // The page is left or confirmed: its fields into its copies; false keeps the sheet on the page.
    virtual bool OnKillActive() = 0;
    // Its copies into the settings; false when a field is refused.
    virtual bool OnApply() = 0;

    bool WasShown() const { return m_shown; }
    bool IsModified() const { return m_modified; }
    void SetModified(bool modified);

signals:
    void modifiedChanged(bool modified);

protected:
    virtual void OnInitDialog() = 0;

private:
    bool m_shown = false;
    bool m_modified = false;
};
