#pragma once

#include <optional>

#include <QDialog>
#include <QStringList>

#include "analysis/AlarmRule.h"
#include "analysis/Units.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

// Edits one wind alarm: station (one, or any), speeds from and to in the shown unit ("to" may be empty),
// the direction sector's ends (or any direction) and whether the rule is on. OK refuses a rule that cannot
// match, and warns of a station the database has not recorded yet, keeping the rule.
class CAlarmRuleDlg : public QDialog {
    Q_OBJECT
public:
    // rule: the rule to edit, or nothing for a new one, whose speeds start empty. stations: the database's
    // station names in list order, or nothing when it cannot be read, which leaves every station unwarned.
    CAlarmRuleDlg(const std::optional<AlarmRule>& rule, SpeedUnit unit,
        const std::optional<QStringList>& stations, QWidget* parent = nullptr);

    // The rule as confirmed; a speed whose text was left as shown keeps its knots exactly.
    const AlarmRule& Rule() const { return m_rule; }

    void accept() override;

private:
    struct SpeedField {
        QLineEdit* edit = nullptr;
        QString shown; // the text the field opened with
        std::optional<double> knots; // the rule's speed that text stands for
    };
    QLineEdit* NewSpeedField(SpeedField& field, const char* name, const std::optional<double>& knots);
    // The field's speed in knots, none when it is empty; false after refusing what it holds.
    bool ReadSpeed(const SpeedField& field, bool optional, std::optional<double>& knots);
    bool Refuse(const QString& text, QWidget* field);

    AlarmRule m_rule;
    SpeedUnit m_unit;
    std::optional<QStringList> m_stations;
    QComboBox* m_station;
    SpeedField m_from;
    SpeedField m_to;
    QComboBox* m_directionFrom;
    QComboBox* m_directionTo;
    QCheckBox* m_enabled;
};
