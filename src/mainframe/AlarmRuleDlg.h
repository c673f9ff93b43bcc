#pragma once

#include <optional>

#include <QDialog>
#include <QStringList>

#include "analysis/AlarmRule.h"
#include "analysis/Units.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

// Edits one alarm: station (one, or any), its kind, its hours (local, both or neither) and whether the rule
// is on. A wind rule has speeds from and to in the shown unit ("to" may be empty), the direction sector's
// ends (or any direction), a gust range and the most a gust may exceed the mean, and the minutes the match
// must hold; a quiet-station rule has the minutes without a new observation. OK refuses input that is no
// rule and a rule that cannot match, and warns of a station the database has not recorded yet, keeping the
// rule.
class CAlarmRuleDlg : public QDialog {
    Q_OBJECT
public:
    // rule: the rule to edit, or nothing for a new one, whose speeds start empty. stations: the database's
    // station names in list order, or nothing when it cannot be read, which leaves every station unwarned.
    // holdsGusts: whether the record holds a gust; without one the gust fields show only for a rule that
    // has them, and the kind, hold and hours only for a rule that uses a field beyond the six of a plain
    // wind rule.
    CAlarmRuleDlg(const std::optional<AlarmRule>& rule, SpeedUnit unit,
        const std::optional<QStringList>& stations, bool holdsGusts, QWidget* parent = nullptr);

    // The rule as confirmed; a speed whose text was left as shown keeps its knots exactly. A quiet-station
    // rule has the wind fields' defaults.
    const AlarmRule& Rule() const { return m_rule; }

    void accept() override;

private:
    struct SpeedField {
        QLineEdit* edit = nullptr;
        SpeedUnit unit = SpeedUnit::Knots; // the unit typed in it
        QString shown; // the text the field opened with
        std::optional<double> knots; // the rule's speed that text stands for
    };
    QLineEdit* NewSpeedField(
        SpeedField& field, const char* name, SpeedUnit unit, const std::optional<double>& knots);
    // The field's speed in knots, none when it is empty; false after refusing what it holds. emptyMeans:
    // what an empty field stands for, or null where it must be filled in.
    bool ReadSpeed(const SpeedField& field, const char* emptyMeans, std::optional<double>& knots);
    // The field's whole minutes, none when it is empty; false after refusing what it holds.
    bool ReadMinutes(QLineEdit* field, int lowest, const char* emptyMeans, std::optional<int>& minutes);
    // The hours, both or neither; false after refusing what they hold.
    bool ReadHours(AlarmRule& rule);
    bool Refuse(const QString& text, QWidget* field);
    void ShowKind();

    AlarmRule m_rule;
    SpeedUnit m_unit;
    std::optional<QStringList> m_stations;
    QComboBox* m_station;
    SpeedField m_from;
    SpeedField m_to;
    QComboBox* m_directionFrom;
    QComboBox* m_directionTo;
    SpeedField m_gustFrom;
    SpeedField m_gustTo;
    SpeedField m_gustSpread;
    QLineEdit* m_hold;
    QRadioButton* m_windKind;
    QRadioButton* m_quietKind;
    QLineEdit* m_quietMinutes;
    QLineEdit* m_hoursFrom;
    QLineEdit* m_hoursTo;
    QCheckBox* m_enabled;
    // What shows for a wind rule only.
    QList<QWidget*> m_windOnly;
};
