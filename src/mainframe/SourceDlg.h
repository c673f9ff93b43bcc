#pragma once

#include <optional>

#include <QDialog>
#include <QStringList>

#include "settings/AppSettings.h"

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;

// Edits one source beyond the first: its name, format, address, poll interval, the zone of a table's
// stamps, which stations it records (all, those named one a line, or those near a point where the format
// gives positions) and whether it is on. OK refuses what the recording could not use, naming the field.
class CSourceDlg : public QDialog {
    Q_OBJECT
public:
    // source: the one to edit, or nothing for a new one. otherNames: the names of the other sources, which
    // this one may not take.
    CSourceDlg(const std::optional<SourceSettings>& source, const QStringList& otherNames,
        QWidget* parent = nullptr);

    const SourceSettings& Source() const { return m_source; }

    void accept() override;

private:
    std::optional<FeedFormat> ChosenFormat() const;
    void OnFormatChosen();
    void UpdateFields();
    bool Refuse(const QString& text, QWidget* field);
    // The number in field, refused unless it lies within [low, high] (above low when low is open).
    std::optional<double> ReadNumber(
        QLineEdit* field, double low, double high, bool lowOpen, const QString& asked);

    SourceSettings m_source;
    QStringList m_otherNames;
    QLineEdit* m_name;
    QComboBox* m_format;
    QHBoxLayout* m_addressRow;
    QLineEdit* m_address;
    QLineEdit* m_poll;
    QComboBox* m_zone;
    QRadioButton* m_all;
    QRadioButton* m_named;
    QPlainTextEdit* m_names;
    QRadioButton* m_near;
    QLineEdit* m_latitude;
    QLineEdit* m_longitude;
    QLineEdit* m_kilometres;
    QCheckBox* m_enabled;
};
