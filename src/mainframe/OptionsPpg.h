#pragma once

#include <array>

#include <QString>
#include <QWidget>

#include "app/AppSettings.h"

class QComboBox;
class QLineEdit;

// The General page of the options sheet: database path, observations address, poll interval, and the
// header and format of each column of both latest-readings column sets. Works on copies of the
// settings until the sheet confirms it.
class COptionsPpg : public QWidget {
    Q_OBJECT
public:
    static constexpr int MinPollTime = 30;
    static constexpr int MaxPollTime = 1000;

    explicit COptionsPpg(AppSettings& settings, QWidget* parent = nullptr);

    // The sheet calls these as it switches pages and confirms; false keeps the sheet where it is.
    void OnSetActive();
    bool OnKillActive();
    bool OnApply();

    bool WasShown() const { return m_shown; }
    bool IsModified() const { return m_modified; }
    void SetModified(bool modified);

signals:
    void modifiedChanged(bool modified);

private:
    void OnInitDialog();
    // Controls to members when saving, else members to controls; false when a field is refused.
    bool UpdateData(bool saveAndValidate);
    bool Refuse(QLineEdit* field, const QString& text);
    void OnColumnChanged(int index);
    void OnBrowse();

    AppSettings& m_settings;
    QLineEdit* m_titleEdit;
    QLineEdit* m_formatEdit;
    QComboBox* m_columnList;
    QLineEdit* m_databaseEdit;
    QLineEdit* m_urlEdit;
    QLineEdit* m_pollEdit;
    QString m_databasePath;
    int m_pollInterval;
    QString m_observationsURL;
    std::array<ListColumn, ColumnSetCount * ColumnCount> m_columnsCopy;
    bool m_bUpdatingFields = false;
    bool m_shown = false;
    bool m_modified = false;
};
