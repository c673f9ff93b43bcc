#pragma once

#include <array>

#include <QString>

#include "settings/AppSettings.h"
#include "core/PropertyPage.h"

class QComboBox;
class QLineEdit;

// The General page of the options sheet: database path, observations address, poll interval, the zone of
// the page's stamps, and the header and format of each column of both latest-readings column sets (the
// gust column's once the record holds a gust). Works
// on copies of the settings until the sheet confirms it.
class COptionsPpg : public CPropertyPage {
    Q_OBJECT
public:
    static constexpr int MinPollTime = 30;
    static constexpr int MaxPollTime = 1000;

    explicit COptionsPpg(AppSettings& settings, QWidget* parent = nullptr);

    bool OnKillActive() override;
    bool OnApply() override;

protected:
    void OnInitDialog() override;

private:
    // Controls to members when saving, else members to controls; false when a field is refused.
    bool UpdateData(bool saveAndValidate);
    bool Refuse(QLineEdit* field, const QString& text);
    void OnColumnChanged(int index);
    // The copy of the chosen entry's column, or null while none is chosen.
    ListColumn* ChosenColumn();
    void OnBrowse();

    AppSettings& m_settings;
    QLineEdit* m_titleEdit;
    QLineEdit* m_formatEdit;
    QComboBox* m_columnList;
    QLineEdit* m_databaseEdit;
    QLineEdit* m_urlEdit;
    QLineEdit* m_pollEdit;
    QComboBox* m_zoneList;
    QString m_databasePath;
    int m_pollInterval;
    QString m_observationsURL;
    // The tz database name; empty for this computer's zone.
    QString m_pageZone;
    // Each column set's five columns, then its gust column, whose entry the page lists once the record
    // holds a gust.
    static constexpr int ColumnsOfSet = ColumnCount + 1;
    std::array<ListColumn, ColumnSetCount * ColumnsOfSet> m_columnsCopy;
    bool m_bUpdatingFields = false;
};

// Where the database browse dialog opens: the file the text names, a relative name taken where the
// program opens it, in the per-user data folder.
QString BrowseStart(const QString& database);
