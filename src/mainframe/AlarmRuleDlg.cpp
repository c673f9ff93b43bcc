#include "AlarmRuleDlg.h"

#include <cmath>

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "analysis/WindRose.h"
#include "core/Prompt.h"

namespace {
const QString Caption = QStringLiteral("Wind Alarm");
const QString AnyStation = QStringLiteral("Any station");
constexpr int kHighestForce = 12;
// Room for most station names; a longer one scrolls in its field rather than widen the dialog.
constexpr int kStationChars = 28;
constexpr int kSpeedChars = 8;

QComboBox* NewDirectionList(const char* name, const std::optional<int>& sector, QWidget* parent)
{
    auto* list = new QComboBox(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->addItem(QStringLiteral("Any"), -1);
    for (int point = 0; point < CWindRose::SectorCount; ++point)
        list->addItem(CWindRose::SectorName(point), point);
    list->setCurrentIndex(list->findData(sector.value_or(-1)));
    return list;
}

std::optional<int> ChosenSector(const QComboBox* list)
{
    const int point = list->currentData().toInt();
    return point < 0 ? std::nullopt : std::optional<int>(point);
}

// As a person types it in the unit: a Beaufort force as its number, other units with one decimal.
QString ShownSpeedText(double knots, SpeedUnit unit)
{
    return unit == SpeedUnit::Beaufort ? QString::number(BeaufortForce(knots)) : SpeedText(knots, unit);
}

QString UnitLabel(SpeedUnit unit)
{
    return unit == SpeedUnit::Beaufort ? QStringLiteral("Beaufort force") : SpeedSuffix(unit);
}
} // namespace

CAlarmRuleDlg::CAlarmRuleDlg(const std::optional<AlarmRule>& edited, SpeedUnit unit,
    const std::optional<QStringList>& stations, QWidget* parent)
    : QDialog(parent)
    , m_rule(edited.value_or(AlarmRule()))
    , m_unit(unit)
    , m_stations(stations)
    , m_station(new QComboBox(this))
    , m_directionFrom(NewDirectionList("directionFrom", m_rule.sectorFrom, this))
    , m_directionTo(NewDirectionList("directionTo", m_rule.sectorTo, this))
    , m_enabled(new QCheckBox(QStringLiteral("&Enabled"), this))
{
    const AlarmRule& rule = m_rule;
    setObjectName(QStringLiteral("AlarmRuleDlg"));
    setWindowTitle(Caption);

    m_station->setObjectName(QStringLiteral("station"));
    m_station->setEditable(true);
    // A typed name is the rule's, never an entry added to the list; completion keeps the name's case.
    m_station->setInsertPolicy(QComboBox::NoInsert);
    m_station->completer()->setCaseSensitivity(Qt::CaseSensitive);
    m_station->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_station->setMinimumContentsLength(kStationChars);
    m_station->addItem(AnyStation);
    m_station->addItems(stations.value_or(QStringList()));
    if (rule.station.isEmpty())
        m_station->setCurrentIndex(0);
    else
        m_station->setEditText(rule.station);

    m_enabled->setObjectName(QStringLiteral("enabled"));
    m_enabled->setChecked(rule.enabled);

    auto* grid = new QGridLayout;
    const auto addRow = [this, grid](const char* text, QWidget* field, const QString& after = QString()) {
        const int row = grid->rowCount();
        auto* label = new QLabel(QString::fromUtf8(text), this);
        label->setBuddy(field);
        grid->addWidget(label, row, 0);
        grid->addWidget(field, row, 1, 1, after.isEmpty() ? 2 : 1);
        if (!after.isEmpty())
            grid->addWidget(new QLabel(after, this), row, 2);
    };
    addRow("&Station:", m_station);
    const std::optional<double> from = edited ? std::optional<double>(rule.speedFrom) : std::nullopt;
    addRow("Speed &from:", NewSpeedField(m_from, "speedFrom", from), UnitLabel(unit));
    addRow("Speed &to:", NewSpeedField(m_to, "speedTo", rule.speedTo), UnitLabel(unit));
    addRow("&Direction from:", m_directionFrom);
    addRow("Direction t&o:", m_directionTo);
    grid->addWidget(m_enabled, grid->rowCount(), 1, 1, 2);
    grid->setColumnStretch(1, 1);
    m_to.edit->setPlaceholderText(QStringLiteral("no limit"));

    auto* note = new QLabel(
        QStringLiteral("From and to are both included. The sector runs clockwise\nfrom the first direction "
                       "to the second, through north if need be."),
        this);
    note->setObjectName(QStringLiteral("note"));
    note->setForegroundRole(QPalette::PlaceholderText);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Set, not left to the theme, so that no theme gives them a mnemonic that a label uses.
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("ok"));
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancel"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CAlarmRuleDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CAlarmRuleDlg::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(note);
    layout->addStretch(1);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QLineEdit* CAlarmRuleDlg::NewSpeedField(
    SpeedField& field, const char* name, const std::optional<double>& knots)
{
    field.edit = new QLineEdit(this);
    field.edit->setObjectName(QString::fromLatin1(name));
    field.edit->setMinimumWidth(field.edit->fontMetrics().averageCharWidth() * kSpeedChars);
    field.knots = knots;
    field.shown = knots ? ShownSpeedText(*knots, m_unit) : QString();
    field.edit->setText(field.shown);
    return field.edit;
}

bool CAlarmRuleDlg::ReadSpeed(const SpeedField& field, bool optional, std::optional<double>& knots)
{
    const QString typed = field.edit->text().trimmed();
    // A speed left as it was shown is the rule's own, not the shown text's rounding of it.
    if (field.knots && typed == field.shown) {
        knots = field.knots;
        return true;
    }
    if (typed.isEmpty() && optional) {
        knots.reset();
        return true;
    }
    const bool beaufort = m_unit == SpeedUnit::Beaufort;
    const std::optional<double> value
        = ReadAlarmSpeed(beaufort && typed.startsWith(u'F', Qt::CaseInsensitive) ? typed.mid(1) : typed);
    if (!value || (beaufort && (*value != std::floor(*value) || *value > kHighestForce))) {
        const QString asked = beaufort
            ? QStringLiteral("Please enter a Beaufort force from 0 to %1").arg(kHighestForce)
            : QStringLiteral("Please enter a speed of 0 or more, such as 15 or 12.5");
        return Refuse(asked
                + (optional ? QStringLiteral(", or leave the field empty for no upper limit.")
                            : QStringLiteral(".")),
            field.edit);
    }
    knots = KnotsOfShownSpeed(*value, m_unit);
    return true;
}

bool CAlarmRuleDlg::Refuse(const QString& text, QWidget* field)
{
    Prompt::Current().Message(text, PromptButtons::Ok, PromptIcon::Warning, Caption, this);
    field->setFocus();
    if (auto* edit = qobject_cast<QLineEdit*>(field))
        edit->selectAll();
    else if (auto* list = qobject_cast<QComboBox*>(field); list && list->lineEdit())
        list->lineEdit()->selectAll();
    return false;
}

void CAlarmRuleDlg::accept()
{
    AlarmRule rule;
    const QString typed = m_station->currentText().trimmed();
    rule.station = typed == AnyStation ? QString() : typed;
    if (rule.station.contains(u'|')) {
        Refuse(
            QStringLiteral("A station whose name holds \"|\" cannot have an alarm: the settings keep \"|\" "
                           "between the parts of a rule."),
            m_station);
        return;
    }
    std::optional<double> from;
    if (!ReadSpeed(m_from, false, from) || !ReadSpeed(m_to, true, rule.speedTo))
        return;
    rule.speedFrom = *from;
    rule.sectorFrom = ChosenSector(m_directionFrom);
    rule.sectorTo = ChosenSector(m_directionTo);
    rule.enabled = m_enabled->isChecked();

    if (const QString problem = AlarmRuleProblem(rule); !problem.isEmpty()) {
        QWidget* field = rule.speedTo && rule.speedFrom > *rule.speedTo ? static_cast<QWidget*>(m_from.edit)
            : rule.sectorFrom                                           ? m_directionTo
                                                                        : m_directionFrom;
        Refuse(problem, field);
        return;
    }
    if (!rule.station.isEmpty() && m_stations && !m_stations->contains(rule.station)) {
        Prompt::Current().Message(
            QStringLiteral("No observation of \"%1\" has been recorded yet. The rule is "
                           "kept, and raises alarms once the station appears.")
                .arg(rule.station),
            PromptButtons::Ok, PromptIcon::Warning, Caption, this);
    }
    m_rule = rule;
    QDialog::accept();
}
