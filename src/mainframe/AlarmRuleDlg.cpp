/*
 * Lets the user make or edit one alarm rule, either for wind of a given speed, direction and gust
 * or for a station that has gone quiet. The constructor fills the fields from the rule it is
 * given, and ShowKind() shows the rows of the chosen kind. On OK, accept() reads the fields into a
 * new rule through the Read functions, each of which ends in Refuse() when the text is no good, so
 * the dialog stays open. m_rule changes only once the whole rule has passed. Speeds are kept in
 * knots and shown in the user's unit.
 */
#include "AlarmRuleDlg.h"

#include <cmath>
#include <map>

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "analysis/WindRose.h"
#include "core/Prompt.h"

namespace {
const QString Caption = QStringLiteral("Wind Alarm");
// Both the first entry of the station list and the text accept() compares with, which turns it
// into the empty station name that stands for every station in a rule.
const QString AnyStation = QStringLiteral("Any station");
constexpr int kHighestForce = 12;
// Room for most station names; a longer one scrolls in its field rather than widen the dialog.
constexpr int kStationChars = 28;
// A minimum width in average characters, not a limit on what can be typed.
constexpr int kSpeedChars = 8;
// Only for showing hours; what is typed goes through ReadAlarmTime().
const QString HourFormat = QStringLiteral("HH:mm");

QLineEdit* NewTextField(const char* name, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setMinimumWidth(field->fontMetrics().averageCharWidth() * kSpeedChars);
    return field;
}

// Each entry carries its sector number as data, and "Any" carries -1, so the choice is found and
// read back by data and not by its place in the list: sector 0 is the second entry.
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

// The reverse of NewDirectionList(): the -1 of "Any" becomes no sector at all.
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

// The direction lists are made from m_rule, so the class must declare m_rule before them, since
// members are initialised in the order of their declaration. Without an edited rule the fields
// start from a default AlarmRule.
CAlarmRuleDlg::CAlarmRuleDlg(const std::optional<AlarmRule>& edited, SpeedUnit unit,
    const std::optional<QStringList>& stations, bool holdsGusts, QWidget* parent)
    : QDialog(parent)
    , m_rule(edited.value_or(AlarmRule()))
    , m_unit(unit)
    , m_stations(stations)
    , m_station(new QComboBox(this))
    , m_directionFrom(NewDirectionList("directionFrom", m_rule.sectorFrom, this))
    , m_directionTo(NewDirectionList("directionTo", m_rule.sectorTo, this))
    , m_hold(NewTextField("holdMinutes", this))
    , m_windKind(new QRadioButton(QStringLiteral("&Wind"), this))
    , m_quietKind(new QRadioButton(QStringLiteral("&No new observation for"), this))
    , m_quietMinutes(NewTextField("quietMinutes", this))
    , m_hoursFrom(NewTextField("hoursFrom", this))
    , m_hoursTo(NewTextField("hoursTo", this))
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
    // A station name is set as text and not looked up among the entries, so a rule for a station
    // that the list lacks still shows its name.
    if (rule.station.isEmpty())
        m_station->setCurrentIndex(0);
    else
        m_station->setEditText(rule.station);

    m_windKind->setObjectName(QStringLiteral("windKind"));
    m_quietKind->setObjectName(QStringLiteral("quietKind"));
    (rule.quietMinutes ? m_quietKind : m_windKind)->setChecked(true);
    // No hold is shown as an empty field with its placeholder, and accept() turns an empty field
    // back into 0.
    m_hold->setText(rule.holdMinutes != 0 ? QString::number(rule.holdMinutes) : QString());
    m_hold->setPlaceholderText(QStringLiteral("at once"));
    m_quietMinutes->setText(rule.quietMinutes ? QString::number(*rule.quietMinutes) : QString());
    m_hoursFrom->setText(rule.hoursFrom ? rule.hoursFrom->toString(HourFormat) : QString());
    m_hoursTo->setText(rule.hoursTo ? rule.hoursTo->toString(HourFormat) : QString());
    for (QLineEdit* hour : { m_hoursFrom, m_hoursTo })
        hour->setPlaceholderText(QStringLiteral("HH:MM"));
    m_enabled->setObjectName(QStringLiteral("enabled"));
    m_enabled->setChecked(rule.enabled);

    auto* grid = new QGridLayout;
    // The row's widgets, so that a kind's rows can be shown and hidden together.
    // A short field keeps to the middle column, in line with the speeds; a list takes the unit's column too.
    const auto addRow = [this, grid](const char* text, QWidget* field, const QString& after = QString()) {
        // Taken once, before the first addWidget(), because adding the label already raises
        // rowCount(). Each call thus makes the next row down, and the rows stand in the order of
        // the calls; in a chain of << the left call runs first.
        const int row = grid->rowCount();
        auto* label = new QLabel(QString::fromUtf8(text), this);
        // Gives the label's mnemonic its effect: Alt with the marked letter moves the focus to the
        // field.
        label->setBuddy(field);
        grid->addWidget(label, row, 0);
        grid->addWidget(field, row, 1, 1, after.isEmpty() && !qobject_cast<QLineEdit*>(field) ? 2 : 1);
        QList<QWidget*> widgets { label, field };
        if (!after.isEmpty()) {
            widgets << new QLabel(after, this);
            grid->addWidget(widgets.last(), row, 2);
        }
        return widgets;
    };
    const QString minutes = QStringLiteral("min");
    addRow("&Station:", m_station);
    grid->addWidget(m_windKind, grid->rowCount(), 0, 1, 3);
    // A new rule starts with an empty speed, so the user has to enter one; the default rule's own
    // speed is not offered as if it had been chosen.
    const std::optional<double> from = edited ? std::optional<double>(rule.speedFrom) : std::nullopt;
    m_windOnly << addRow("Speed &from:", NewSpeedField(m_from, "speedFrom", unit, from), UnitLabel(unit))
               << addRow("Speed &to:", NewSpeedField(m_to, "speedTo", unit, rule.speedTo), UnitLabel(unit))
               << addRow("&Direction from:", m_directionFrom) << addRow("Direction t&o:", m_directionTo);
    // Without a gust in the record the gust fields would only puzzle; a rule that has them still shows them.
    if (holdsGusts || rule.gustFrom || rule.gustSpread) {
        // The condition need not ask for gustTo, since accept() gives a rule with an upper gust
        // end a lower one as well. Where these rows are not made, ReadSpeed() and the tab order
        // pass over the missing fields.
        m_windOnly << addRow(
            "&Gust from:", NewSpeedField(m_gustFrom, "gustFrom", unit, rule.gustFrom), UnitLabel(unit))
                   << addRow(
                          "G&ust to:", NewSpeedField(m_gustTo, "gustTo", unit, rule.gustTo), UnitLabel(unit))
                   << addRow("Gusts w&ithin:",
                          NewSpeedField(m_gustSpread, "gustSpread", AlarmSpreadUnit(unit), rule.gustSpread),
                          UnitLabel(AlarmSpreadUnit(unit)));
        m_gustTo.edit->setPlaceholderText(QStringLiteral("no limit"));
        m_gustSpread.edit->setPlaceholderText(QStringLiteral("no limit"));
    }
    // Kept by name because the row belongs to two groups: it goes with the wind kind, and it is
    // hidden with the spot fields.
    const QList<QWidget*> holdRow = addRow("For at &least:", m_hold, minutes);
    m_windOnly << holdRow;
    // Laid out by hand, since a radio button stands where addRow() would put a label.
    const int quietRow = grid->rowCount();
    auto* quietUnit = new QLabel(minutes, this);
    grid->addWidget(m_quietKind, quietRow, 0);
    grid->addWidget(m_quietMinutes, quietRow, 1);
    grid->addWidget(quietUnit, quietRow, 2);
    // Like the gusts, the spot and quiet-station fields come with the sources that give gusts: a record of
    // the observations page alone edits its rules as it always has.
    QList<QWidget*> spotOnly = holdRow;
    spotOnly << addRow("&Hours from:", m_hoursFrom) << addRow("Hou&rs to:", m_hoursTo);
    spotOnly << m_windKind << m_quietKind << m_quietMinutes << quietUnit;
    grid->addWidget(m_enabled, grid->rowCount(), 1, 1, 2);
    grid->setColumnStretch(1, 1);
    m_to.edit->setPlaceholderText(QStringLiteral("no limit"));

    auto* note = new QLabel(
        QStringLiteral("From and to are both included. The sector runs clockwise\nfrom the first direction "
                       "to the second, through north if need be."),
        this);
    note->setObjectName(QStringLiteral("note"));
    note->setForegroundRole(QPalette::PlaceholderText);
    m_windOnly << note;
    auto* hoursNote = new QLabel(QStringLiteral("The rule enters only from the first hour to the second,\n"
                                                "across midnight if need be; no hours: all day."),
        this);
    hoursNote->setObjectName(QStringLiteral("hoursNote"));
    hoursNote->setForegroundRole(QPalette::PlaceholderText);
    spotOnly << hoursNote;

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Set, not left to the theme, so that no theme gives them a mnemonic that a label uses.
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("ok"));
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancel"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CAlarmRuleDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CAlarmRuleDlg::reject);
    // One connection is enough: the two radio buttons share a parent and exclude each other, so
    // m_windKind toggles whichever of them is clicked.
    connect(m_windKind, &QRadioButton::toggled, this, &CAlarmRuleDlg::ShowKind);

    // The fields were made out of their order on the page; Tab goes down the page.
    const QList<QWidget*> order { m_station, m_windKind, m_from.edit, m_to.edit, m_directionFrom,
        m_directionTo, m_gustFrom.edit, m_gustTo.edit, m_gustSpread.edit, m_hold, m_quietKind, m_quietMinutes,
        m_hoursFrom, m_hoursTo, m_enabled, buttons };
    // Links each field to the last one that exists, so the gust fields can be absent without
    // breaking the chain.
    QWidget* previous = nullptr;
    for (QWidget* field : order) {
        if (!field)
            continue;
        if (previous)
            setTabOrder(previous, field);
        previous = field;
    }

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(note);
    layout->addWidget(hoursNote);
    layout->addStretch(1);
    layout->addWidget(buttons);
    // Keeps the dialog at the size its visible rows need, so it shrinks and grows as ShowKind()
    // hides and shows them, and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Must come before the hiding below: the hold row is in both groups, and ShowKind() would show
    // it again for a wind rule. Later calls do not undo the hiding, as the radio buttons that
    // cause them are then hidden too.
    ShowKind();
    if (!holdsGusts && !UsesSpotFields(rule)) {
        for (QWidget* widget : spotOnly)
            widget->hide();
    }
}

// Text in hidden rows is kept, so switching the kind back and forth loses nothing; accept() reads
// only the rows of the chosen kind. The quiet minutes stay in view and are merely disabled, beside
// the button that enables them.
void CAlarmRuleDlg::ShowKind()
{
    const bool wind = m_windKind->isChecked();
    for (QWidget* widget : m_windOnly)
        widget->setVisible(wind);
    m_quietMinutes->setEnabled(!wind);
}

// Remembers the exact knots together with the text shown for them, which ReadSpeed() needs to tell
// an untouched field from an edited one. A rule of 15 knots, for instance, shows as force 4 in
// Beaufort, and stays 15 knots if the 4 is left alone.
QLineEdit* CAlarmRuleDlg::NewSpeedField(
    SpeedField& field, const char* name, SpeedUnit unit, const std::optional<double>& knots)
{
    field.edit = NewTextField(name, this);
    field.unit = unit;
    field.knots = knots;
    field.shown = knots ? ShownSpeedText(*knots, unit) : QString();
    field.edit->setText(field.shown);
    return field.edit;
}

// Reads one speed into knots, or reports the bad text and returns false. emptyMeans says in the
// message what an empty field stands for; null makes the speed compulsory. The fields that may be
// missing from the form are all read with emptyMeans, so Refuse() is not handed a null field.
bool CAlarmRuleDlg::ReadSpeed(const SpeedField& field, const char* emptyMeans, std::optional<double>& knots)
{
    // A field not shown is an empty one.
    const QString typed = field.edit ? field.edit->text().trimmed() : QString();
    // A speed left as it was shown is the rule's own, not the shown text's rounding of it.
    if (field.knots && typed == field.shown) {
        knots = field.knots;
        return true;
    }
    if (typed.isEmpty() && emptyMeans) {
        knots.reset();
        return true;
    }
    const bool beaufort = field.unit == SpeedUnit::Beaufort;
    // In Beaufort a leading F is dropped, so "F6" and "f6" read as 6.
    const std::optional<double> value
        = ReadAlarmSpeed(beaufort && typed.startsWith(u'F', Qt::CaseInsensitive) ? typed.mid(1) : typed);
    // A force must be a whole number up to the highest: 12 passes, while 6.5 and 13 are refused.
    if (!value || (beaufort && (*value != std::floor(*value) || *value > kHighestForce))) {
        const QString asked = beaufort
            ? QStringLiteral("Please enter a Beaufort force from 0 to %1").arg(kHighestForce)
            : QStringLiteral("Please enter a speed of 0 or more, such as 15 or 12.5");
        return Refuse(asked
                + (emptyMeans
                        ? QStringLiteral(", or leave the field empty for %1.").arg(QLatin1String(emptyMeans))
                        : QStringLiteral(".")),
            field.edit);
    }
    knots = KnotsOfShownSpeed(*value, field.unit);
    return true;
}

// Works like ReadSpeed(), with null emptyMeans for a compulsory number. The hold accepts 0, the
// quiet time needs at least 1. After a refusal minutes may still hold the rejected number, so
// callers must not use it.
bool CAlarmRuleDlg::ReadMinutes(
    QLineEdit* field, int lowest, const char* emptyMeans, std::optional<int>& minutes)
{
    const QString typed = field->text().trimmed();
    if (typed.isEmpty() && emptyMeans) {
        minutes.reset();
        return true;
    }
    minutes = ReadAlarmMinutes(typed);
    if (minutes && *minutes >= lowest)
        return true;
    return Refuse(
        QStringLiteral("Please enter a whole number of minutes of %1 or more, such as 20").arg(lowest)
            + (emptyMeans
                    ? QStringLiteral(", or leave the field empty for %1.").arg(QLatin1String(emptyMeans))
                    : QStringLiteral(".")),
        field);
}

// The hours come as a pair. With both fields empty the rule is left as it came, which in accept()
// means without hours; once either is filled, both have to be readable times.
bool CAlarmRuleDlg::ReadHours(AlarmRule& rule)
{
    const bool noFrom = m_hoursFrom->text().trimmed().isEmpty();
    const bool noTo = m_hoursTo->text().trimmed().isEmpty();
    if (noFrom && noTo)
        return true;
    const QString asked = QStringLiteral(
        "Please enter both hours as HH:MM, such as 09:00 and 20:00, or leave both empty for the whole day.");
    rule.hoursFrom = ReadAlarmTime(m_hoursFrom->text());
    if (!rule.hoursFrom)
        return Refuse(asked, m_hoursFrom);
    rule.hoursTo = ReadAlarmTime(m_hoursTo->text());
    if (!rule.hoursTo)
        return Refuse(asked, m_hoursTo);
    return true;
}

// Shows the message first, then puts the focus on the field with its text selected, so that typing
// replaces it. It returns false in every case, so a reader can end with "return Refuse(...)". The
// direction lists have no line edit and only take the focus.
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

// Each early return leaves the dialog open and m_rule as it was, so Cancel after a refused OK
// still loses nothing of the old rule.
void CAlarmRuleDlg::accept()
{
    // Started afresh and not from m_rule, so a rule changed from wind to quiet does not carry its
    // old speeds, sectors or hold along.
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
    if (m_windKind->isChecked()) {
        std::optional<double> from;
        std::optional<int> hold;
        // The chain stops at the first field refused, so the user gets one message at a time, in
        // the order of the form.
        if (!ReadSpeed(m_from, nullptr, from) || !ReadSpeed(m_to, "no upper limit", rule.speedTo)
            || !ReadSpeed(m_gustFrom, "no gust range", rule.gustFrom)
            || !ReadSpeed(m_gustTo, "no upper limit", rule.gustTo)
            || !ReadSpeed(m_gustSpread, "no limit", rule.gustSpread)
            || !ReadMinutes(m_hold, 0, "an alarm at once", hold))
            return;
        // Safe to dereference: without emptyMeans, ReadSpeed() succeeds only with a value.
        rule.speedFrom = *from;
        // A gust range given by its upper end only starts from calm.
        if (rule.gustTo && !rule.gustFrom)
            rule.gustFrom = 0.0;
        rule.holdMinutes = hold.value_or(0);
        rule.sectorFrom = ChosenSector(m_directionFrom);
        rule.sectorTo = ChosenSector(m_directionTo);
    } else if (!ReadMinutes(m_quietMinutes, 1, nullptr, rule.quietMinutes)) {
        return;
    }
    if (!ReadHours(rule))
        return;
    rule.enabled = m_enabled->isChecked();

    // The fields are readable one by one at this point; this checks whether they agree with one
    // another.
    if (const QString problem = AlarmRuleProblem(rule); !problem.isEmpty()) {
        // Leads the user to the field at fault. For a sector with one end only, that is the list
        // still at "Any": with a first direction chosen, the second. at() throws for a fault
        // without an entry, so a new AlarmRuleFault that can be reported here needs one.
        const std::map<AlarmRuleFault, QWidget*> fields { { AlarmRuleFault::SpeedRange, m_from.edit },
            { AlarmRuleFault::Sector, rule.sectorFrom ? m_directionTo : m_directionFrom },
            { AlarmRuleFault::GustRange, m_gustFrom.edit }, { AlarmRuleFault::GustBelowSpeed, m_gustTo.edit },
            { AlarmRuleFault::GustBeyondSpread, m_gustFrom.edit }, { AlarmRuleFault::Hours, m_hoursTo } };
        Refuse(problem, fields.at(AlarmRuleFaultOf(rule)));
        return;
    }
    // Only a warning, as the rule is kept all the same. Without a station list to compare with,
    // nothing is said.
    if (!rule.station.isEmpty() && m_stations && !m_stations->contains(rule.station)) {
        Prompt::Current().Message(
            QStringLiteral("No observation of \"%1\" has been recorded yet. The rule is "
                           "kept, and raises alarms once the station appears.")
                .arg(rule.station),
            PromptButtons::Ok, PromptIcon::Warning, Caption, this);
    }
    // Stored before the base class closes the dialog, so whoever acts on the accepted signal
    // already finds the new rule.
    m_rule = rule;
    QDialog::accept();
}
