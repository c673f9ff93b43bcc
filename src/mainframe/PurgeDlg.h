#pragma once

#include <QDialog>

class CWindDatabase;
class QDateEdit;

// Deletes the observations from before a chosen day, after a confirmation. The latest readings and the
// stations stay.
class CPurgeDlg : public QDialog {
    Q_OBJECT
public:
    CPurgeDlg(CWindDatabase& data, QWidget* parent);

    QDateEdit* DatePicker() const { return m_datePicker; }

    void accept() override;

private:
    CWindDatabase& m_data;
    QDateEdit* m_datePicker;
};
