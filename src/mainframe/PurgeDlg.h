#pragma once

#include <QDialog>

class CPurgeRunner;
class CWindDatabase;
class QDateEdit;

// Deletes the observations from before a chosen day, after a confirmation, through the runner, which
// goes on after the dialog has closed. The latest readings and the stations stay.
class CPurgeDlg : public QDialog {
    Q_OBJECT
public:
    CPurgeDlg(CWindDatabase& data, CPurgeRunner& runner, QWidget* parent);

    QDateEdit* DatePicker() const { return m_datePicker; }

    void accept() override;

private:
    CWindDatabase& m_data;
    CPurgeRunner& m_runner;
    QDateEdit* m_datePicker;
};
