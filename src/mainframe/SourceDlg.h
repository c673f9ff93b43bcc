#pragma once

#include <optional>

#include <QDialog>
#include <QStringList>

#include "analysis/Units.h"
#include "core/Worker.h"
#include "settings/AppSettings.h"

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

// Edits one source beyond the first: its name, format, address, poll interval, the zone of a table's
// stamps, which stations it records (all, those named one a line, or those near a point where the format
// gives positions) and whether it is on. OK refuses what the recording could not use, naming the field.
// Test fetches the address once, beside the dialog, and says what the source would record in the units
// shown.
class CSourceDlg : public QDialog {
    Q_OBJECT
public:
    // source: the one to edit, or nothing for a new one. otherNames: the names of the other sources, which
    // this one may not take.
    CSourceDlg(const std::optional<SourceSettings>& source, const QStringList& otherNames, SpeedUnit speed,
        TemperatureUnit temperature, QWidget* parent = nullptr);

    const SourceSettings& Source() const { return m_source; }

    void accept() override;

private:
    // The source as the fields give it, or nothing once a field is refused; the name is checked only for
    // a source to keep.
    std::optional<SourceSettings> ReadSource(bool keeping);
    void OnTest();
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
    QPushButton* m_test;
    SpeedUnit m_speedUnit;
    TemperatureUnit m_temperatureUnit;
    // Last, so that a test under way ends before the fields it reports to.
    CWorker m_tester { QStringLiteral("source test") };
};

// What a source's test tells a person: how many stations and observations would be recorded and the
// first few in the units shown, the time in this computer's zone; or why nothing would be.
QString SourceTestText(const std::vector<FeedRow>& rows, SpeedUnit speed, TemperatureUnit temperature);
