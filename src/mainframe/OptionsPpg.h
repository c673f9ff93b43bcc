#pragma once

#include <array>

#include <QString>

#include "settings/AppSettings.h"
#include "core/PropertyPage.h"

class QComboBox;
class QLineEdit;

// The General page of the options sheet: database path, observations address, poll interval, the zone of
// the page's stamps, and the header and format of each column of both latest-readings column sets. Works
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
    std::array<ListColumn, ColumnSetCount * ColumnCount> m_columnsCopy;
    bool m_bUpdatingFields = false;
};

// Where the database browse dialog opens: the file the text names, a relative name taken where the
// program opens it, in the per-user data folder.
QString BrowseStart(const QString& database);
