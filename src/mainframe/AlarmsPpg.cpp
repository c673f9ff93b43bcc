/*
 * Shows the wind alarm rules and the quiet hours on an options page, and works on copies of them
 * that reach the settings only in OnApply. The constructor turns the stored rule texts into
 * m_entries, and OnInitDialog puts entries and hours on screen. Adding, editing or deleting
 * changes m_entries first and then calls Fill, which builds the list anew. A list item finds its
 * entry by the index stored in it, so Fill has to follow a change of m_entries before a row is
 * looked up again. OnKillActive checks the quiet hours and turns them into text, and OnApply runs
 * it before it writes.
 */
#include "AlarmsPpg.h"

#include <algorithm>
#include <initializer_list>

#include <QCheckBox>
#include <QDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "analysis/AlarmTexts.h"
#include "core/Prompt.h"
#include "db/WindDatabase.h"
#include "export/CsvExport.h"
#include "mainframe/AlarmRuleDlg.h"
#include "settings/AppSettings.h"

namespace {
// Holds the index into m_entries, because a row's number is not enough: with the second of three
// rules unreadable, row 1 stands for entry 2.
constexpr int EntryRole = Qt::UserRole;
// Serves both as what the time fields show and as the text OnKillActive keeps, so a change here
// also changes what goes into the settings.
const QString TimeFormat = QStringLiteral("HH:mm");
// Where quiet hours start when a person first turns them on: the night.
const QTime DefaultQuietFrom(22, 0);
// Earlier than the start, so the span crosses midnight; OnKillActive refuses only equal ends.
const QTime DefaultQuietTo(7, 0);
constexpr int kListLines = 6;

QTimeEdit* NewTimeField(const char* name, QWidget* parent)
{
    auto* field = new QTimeEdit(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setDisplayFormat(TimeFormat);
    return field;
}
} // namespace

// Copies the quiet hours' texts but does not show them yet; the fields get their values in
// OnInitDialog.
CAlarmsPpg::CAlarmsPpg(AppSettings& settings, QWidget* parent)
    : CPropertyPage(parent)
    , m_settings(settings)
    , m_list(new QListWidget(this))
    , m_add(new QPushButton(QStringLiteral("A&dd..."), this))
    , m_edit(new QPushButton(QStringLiteral("&Edit..."), this))
    , m_delete(new QPushButton(QStringLiteral("De&lete"), this))
    , m_unreadable(new QLabel(this))
    , m_unwatched(new QLabel(this))
    , m_quiet(new QCheckBox(QStringLiteral("&Quiet hours"), this))
    , m_quietFrom(NewTimeField("quietFrom", this))
    , m_quietTo(NewTimeField("quietTo", this))
    , m_quietFromText(settings.QuietFrom)
    , m_quietToText(settings.QuietTo)
    , m_runModal([](QDialog& dialog) { return dialog.exec(); })
{
    setObjectName(QStringLiteral("AlarmsPpg"));
    setWindowTitle(QStringLiteral("Alarms"));
    // A text that cannot be parsed still makes an entry, with no rule, so that OnApply can write
    // it back in its old place.
    for (const QString& text : settings.AlarmRules)
        m_entries.push_back({ text, ParseAlarmRule(text) });

    m_list->setObjectName(QStringLiteral("rules"));
    // A few rules' room, so that the page asks the sheet for no more than the other pages do.
    m_list->setMinimumHeight(m_list->fontMetrics().lineSpacing() * kListLines);
    // With its size hint ignored, the list takes what room the layout's stretch gives it, down to
    // the minimum height set above.
    m_list->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    // A long rule wraps at the list's edge rather than hide its end beyond a scroll bar.
    m_list->setWordWrap(true);
    // Lays the items out again when the list is resized, so that the wrapping follows the new
    // width.
    m_list->setResizeMode(QListView::Adjust);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* listLabel = new QLabel(QStringLiteral("Alarm &rules:"), this);
    listLabel->setBuddy(m_list);
    m_add->setObjectName(QStringLiteral("add"));
    m_edit->setObjectName(QStringLiteral("edit"));
    m_delete->setObjectName(QStringLiteral("delete"));
    // Keeps Enter from pressing one of these as the dialog's default button.
    for (QPushButton* button : { m_add, m_edit, m_delete })
        button->setAutoDefault(false);
    m_unreadable->setObjectName(QStringLiteral("unreadable"));
    m_unreadable->hide();
    m_unwatched->setObjectName(QStringLiteral("unwatched"));
    m_unwatched->setWordWrap(true);
    m_unwatched->hide();

    m_quiet->setObjectName(QStringLiteral("quiet"));
    auto* toLabel = new QLabel(QStringLiteral("&to"), this);
    toLabel->setBuddy(m_quietTo);
    const QString quietTip = QStringLiteral(
        "In quiet hours alarms show no notification; when the hours end, one notification sums them up.");
    for (QWidget* field : std::initializer_list<QWidget*> { m_quiet, m_quietFrom, m_quietTo })
        field->setToolTip(quietTip);

    // The buttons go below the list, which so keeps the page's whole width for the rules.
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_add);
    buttons->addWidget(m_edit);
    buttons->addWidget(m_delete);
    buttons->addStretch(1);
    auto* quiet = new QHBoxLayout;
    quiet->addWidget(m_quiet);
    quiet->addWidget(m_quietFrom);
    quiet->addWidget(toLabel);
    quiet->addWidget(m_quietTo);
    quiet->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(listLabel);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    layout->addWidget(m_unreadable);
    layout->addWidget(m_unwatched);
    layout->addLayout(quiet);

    connect(m_add, &QPushButton::clicked, this, &CAlarmsPpg::OnAdd);
    connect(m_edit, &QPushButton::clicked, this, &CAlarmsPpg::OnEdit);
    connect(m_delete, &QPushButton::clicked, this, &CAlarmsPpg::OnDelete);
    connect(m_list, &QListWidget::itemActivated, this, &CAlarmsPpg::OnEdit);
    connect(m_list, &QListWidget::currentRowChanged, this, &CAlarmsPpg::UpdateButtons);
    // Only the user's change marks the page; showing the stored hours does not.
    const auto quietChanged = [this] {
        // Without this flag OnKillActive keeps the stored texts and ignores the fields.
        m_quietChosen = true;
        UpdateQuietFields();
        SetModified(true);
    };
    connect(m_quiet, &QCheckBox::toggled, this, quietChanged);
    connect(m_quietFrom, &QTimeEdit::timeChanged, this, quietChanged);
    connect(m_quietTo, &QTimeEdit::timeChanged, this, quietChanged);
}

void CAlarmsPpg::OnInitDialog()
{
    const std::optional<QuietHours> hours = ParseQuietHours(m_quietFromText, m_quietToText);
    // Setting the widgets below would otherwise run quietChanged, which marks the page as modified
    // and lets the defaults replace stored texts that did not parse.
    const QSignalBlocker quiet(m_quiet);
    const QSignalBlocker from(m_quietFrom);
    const QSignalBlocker to(m_quietTo);
    m_quiet->setChecked(hours.has_value());
    m_quietFrom->setTime(hours ? hours->from : DefaultQuietFrom);
    m_quietTo->setTime(hours ? hours->to : DefaultQuietTo);
    // Called by hand, since the blocked toggled signal cannot do it.
    UpdateQuietFields();
    Fill(0);
}

void CAlarmsPpg::showEvent(QShowEvent* event)
{
    CPropertyPage::showEvent(event);
    // Fill clears the list, so the current row is handed over to keep the same rule selected.
    if (WasShown())
        Fill(m_list->currentRow());
}

// Returns false, with the focus on the end time, when the hours chosen cannot be kept; otherwise
// m_quietFromText and m_quietToText are ready for OnApply.
bool CAlarmsPpg::OnKillActive()
{
    if (!m_quietChosen)
        return true;
    // Only equal times are refused: 22:00 to 22:00 is, while 22:00 to 07:00 passes as a span over
    // midnight.
    if (m_quiet->isChecked() && m_quietFrom->time() == m_quietTo->time()) {
        Prompt::Current().Message(QStringLiteral("Quiet hours that end when they begin are no time at all. "
                                                 "Choose another end, or turn quiet hours off."),
            PromptButtons::Ok, PromptIcon::Warning, QString(), this);
        m_quietTo->setFocus();
        m_quietTo->selectAll();
        return false;
    }
    // With the box cleared, both texts become empty, whatever times the disabled fields still
    // show.
    m_quietFromText = m_quiet->isChecked() ? m_quietFrom->time().toString(TimeFormat) : QString();
    m_quietToText = m_quiet->isChecked() ? m_quietTo->time().toString(TimeFormat) : QString();
    return true;
}

bool CAlarmsPpg::OnApply()
{
    // Comes before the rules are cleared, so that a refusal leaves the settings untouched.
    if (!OnKillActive())
        return false;
    // The list is written anew from m_entries, not from the rows shown, and so includes unreadable
    // and unwatched rules in their order.
    m_settings.AlarmRules.clear();
    for (const Entry& entry : m_entries)
        m_settings.AlarmRules.push_back(entry.text);
    m_settings.QuietFrom = m_quietFromText;
    m_settings.QuietTo = m_quietToText;
    SetModified(false);
    return true;
}

// Rebuilds the list and both notes from m_entries and makes currentRow current, or the last row if
// there are fewer.
void CAlarmsPpg::Fill(int currentRow)
{
    const SpeedUnit unit = SpeedUnitNamed(m_settings.SpeedUnitName).value_or(SpeedUnit::Knots);
    // Clearing and selecting would call UpdateButtons on a half-built list; it is called once at
    // the end instead.
    const QSignalBlocker blocker(m_list);
    m_list->clear();
    QStringList unreadable;
    // Rules beyond the watched ones are not listed: kept as they stand, they are only counted.
    const size_t watched = std::min(m_entries.size(), WatchedAlarmRules);
    for (size_t i = 0; i < watched; ++i) {
        const Entry& entry = m_entries[i];
        if (!entry.rule) {
            unreadable << entry.text;
            continue;
        }
        auto* item = new QListWidgetItem(AlarmRuleDescription(*entry.rule, unit), m_list);
        // The index counts the entries skipped above, which the row does not.
        item->setData(EntryRole, qulonglong(i));
    }
    // After the last of three rows is deleted, row 2 is asked for and min(2, 1) selects row 1. An
    // empty list gives -1, which means no current row.
    m_list->setCurrentRow(std::min(currentRow, m_list->count() - 1));
    m_unreadable->setVisible(!unreadable.isEmpty());
    m_unreadable->setText(unreadable.size() == 1
            ? QStringLiteral("1 unreadable rule is kept as it stands.")
            : QStringLiteral("%1 unreadable rules are kept as they stand.").arg(unreadable.size()));
    m_unreadable->setToolTip(
        QStringLiteral("Rules in the settings that are not of the form this page reads:\n")
        + unreadable.join(u'\n'));
    // Cannot wrap below zero, as watched is at most the number of entries.
    const size_t unwatched = m_entries.size() - watched;
    m_unwatched->setVisible(unwatched > 0);
    m_unwatched->setText(unwatched == 1
            ? QStringLiteral("1 rule after the first %1 is not watched; it is kept as it stands.")
                  .arg(WatchedAlarmRules)
            : QStringLiteral("%1 rules after the first %2 are not watched; they are kept as they stand.")
                  .arg(unwatched)
                  .arg(WatchedAlarmRules));
    UpdateButtons();
}

// Edit and Delete depend on the list's current row, but Add on the number of entries, in which
// unreadable rules count too.
void CAlarmsPpg::UpdateButtons()
{
    const bool chosen = m_list->currentRow() >= 0;
    m_edit->setEnabled(chosen);
    m_delete->setEnabled(chosen);
    // A rule added beyond the watched ones would never be watched, nor listed.
    m_add->setEnabled(m_entries.size() < WatchedAlarmRules);
}

void CAlarmsPpg::UpdateQuietFields()
{
    m_quietFrom->setEnabled(m_quiet->isChecked());
    m_quietTo->setEnabled(m_quiet->isChecked());
}

std::optional<AlarmRule> CAlarmsPpg::RunEditor(const std::optional<AlarmRule>& rule)
{
    const SpeedUnit unit = SpeedUnitNamed(m_settings.SpeedUnitName).value_or(SpeedUnit::Knots);
    // Read afresh each time: the window records new stations while the sheet is open. A file not made yet
    // has recorded no station; one that cannot be read says nothing either way.
    CWindDatabase record(m_settings, CWindDatabase::Questions::Never);
    const QString database = record.DatabasePath();
    const bool made = QFileInfo::exists(database);
    const std::optional<QStringList> stations = made ? ExportableStations(database, nullptr) : QStringList();
    // The file is asked about gusts only if it exists.
    CAlarmRuleDlg editor(rule, unit, stations, made && FileHoldsGusts(database), this);
    if (m_runModal(editor) != QDialog::Accepted)
        return std::nullopt;
    return editor.Rule();
}

void CAlarmsPpg::OnAdd()
{
    const std::optional<AlarmRule> rule = RunEditor(std::nullopt);
    if (!rule)
        return;
    m_entries.push_back({ AlarmRuleText(*rule), rule });
    // The count before the refill is the new rule's row: with three rows listed, 0 to 2, it
    // becomes row 3.
    Fill(m_list->count());
    SetModified(true);
}

void CAlarmsPpg::OnEdit()
{
    const int row = m_list->currentRow();
    // Points into m_entries, so no entry may be added or erased until the new value is written
    // below.
    Entry* entry = EntryOfRow(row);
    if (!entry)
        return;
    // Fill lists only entries that have a rule, so the one found here has a value to compare with.
    const std::optional<AlarmRule> rule = RunEditor(entry->rule);
    // The stored text stays as it was unless the rule changed: the alarms kept for a rule go by its text.
    if (!rule || *rule == *entry->rule)
        return;
    *entry = { AlarmRuleText(*rule), rule };
    Fill(row);
    SetModified(true);
}

void CAlarmsPpg::OnDelete()
{
    const int row = m_list->currentRow();
    if (!EntryOfRow(row))
        return;
    // Erasing shifts the later entries down by one, which leaves the indices in their items wrong
    // until Fill runs. The refill may also list a rule that has just moved up among the watched
    // ones.
    m_entries.erase(m_entries.begin() + qsizetype(m_list->item(row)->data(EntryRole).toULongLong()));
    Fill(row);
    SetModified(true);
}

// Gives null when the row has no item, such as -1 for no current row. The pointer holds only until
// m_entries changes size.
CAlarmsPpg::Entry* CAlarmsPpg::EntryOfRow(int row)
{
    const QListWidgetItem* item = m_list->item(row);
    return item ? &m_entries[size_t(item->data(EntryRole).toULongLong())] : nullptr;
}
