/*
 * Shows the further sources in a list and adds, edits and deletes them in m_sources, a copy taken
 * when the page is made; the settings change only in OnApply. Each change takes the same path:
 * alter m_sources, rebuild the list with Fill, mark the page modified. Row i of the list is
 * element i of m_sources, and the handlers use the row as the index, so the list must not be
 * sorted or filled in another way. Adding and editing both go through RunEditor.
 */
#include "SourcesPpg.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "mainframe/SourceDlg.h"

namespace {
// SourceColumns comes last and so is the number of columns; a new column goes before it, with its
// header label at the same place.
enum Column { NameColumn, FormatColumn, AddressColumn, EnabledColumn, SourceColumns };
constexpr int kListLines = 6;
} // namespace

CSourcesPpg::CSourcesPpg(AppSettings& settings, QWidget* parent)
    : CPropertyPage(parent)
    , m_settings(settings)
    , m_sources(settings.Sources)
    , m_list(new QTreeWidget(this))
    , m_add(new QPushButton(QStringLiteral("A&dd..."), this))
    , m_edit(new QPushButton(QStringLiteral("&Edit..."), this))
    , m_delete(new QPushButton(QStringLiteral("De&lete"), this))
    , m_runModal([](QDialog& dialog) { return dialog.exec(); })
{
    setObjectName(QStringLiteral("SourcesPpg"));
    setWindowTitle(QStringLiteral("Sources"));

    m_list->setObjectName(QStringLiteral("sources"));
    m_list->setColumnCount(SourceColumns);
    m_list->setHeaderLabels({ QStringLiteral("Name"), QStringLiteral("Format"), QStringLiteral("Address"),
        QStringLiteral("Enabled") });
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    // The address takes what the other columns leave; a long one ends in "..." and shows whole in its tip.
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionResizeMode(AddressColumn, QHeaderView::Stretch);
    for (const int column : { NameColumn, FormatColumn, EnabledColumn })
        m_list->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    // A few sources' room, so that the page asks the sheet for no more than the other pages do.
    m_list->setMinimumHeight(m_list->fontMetrics().lineSpacing() * kListLines);
    // With Ignored the list's own size hint plays no part: the minimum height keeps it open, and
    // its stretch in the layout gives it the space left.
    m_list->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    auto* listLabel = new QLabel(QStringLiteral("&Sources besides the General page's address:"), this);
    listLabel->setBuddy(m_list);
    m_add->setObjectName(QStringLiteral("addSource"));
    m_edit->setObjectName(QStringLiteral("editSource"));
    m_delete->setObjectName(QStringLiteral("deleteSource"));
    for (QPushButton* button : { m_add, m_edit, m_delete })
        button->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_add);
    buttons->addWidget(m_edit);
    buttons->addWidget(m_delete);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(listLabel);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);

    connect(m_add, &QPushButton::clicked, this, &CSourcesPpg::OnAdd);
    connect(m_edit, &QPushButton::clicked, this, &CSourcesPpg::OnEdit);
    connect(m_delete, &QPushButton::clicked, this, &CSourcesPpg::OnDelete);
    // Activation is a double click or Enter, depending on the platform; it does the same as the
    // Edit button.
    connect(m_list, &QTreeWidget::itemActivated, this, &CSourcesPpg::OnEdit);
    connect(m_list, &QTreeWidget::currentItemChanged, this, &CSourcesPpg::UpdateButtons);
}

void CSourcesPpg::OnInitDialog()
{
    Fill(0);
}

// Nothing to read or refuse here: each change has already gone into m_sources, and the editor
// checked it.
bool CSourcesPpg::OnKillActive()
{
    return true;
}

bool CSourcesPpg::OnApply()
{
    m_settings.Sources = m_sources;
    SetModified(false);
    return true;
}

// Rebuilds all rows and chooses currentRow or, past the end, the last one. The list's signals are
// blocked throughout, as clearing and choosing would otherwise call UpdateButtons in between;
// hence the call at the end.
void CSourcesPpg::Fill(int currentRow)
{
    const QSignalBlocker blocker(m_list);
    m_list->clear();
    for (const SourceSettings& source : m_sources) {
        auto* item = new QTreeWidgetItem(m_list);
        item->setText(NameColumn, source.name);
        // A format that the program does not read is shown under its stored name.
        item->setText(FormatColumn,
            source.storedFormat.isEmpty() ? FeedFormatName(source.format) : source.storedFormat);
        item->setText(AddressColumn, source.address);
        item->setToolTip(AddressColumn, source.address);
        item->setText(EnabledColumn, source.enabled ? QStringLiteral("Yes") : QStringLiteral("No"));
    }
    // Deleting the last of three rows asks for row 2 of the two left: min(2, 1) chooses row 1.
    // With an empty list it is min(0, -1) = -1, and no row is chosen.
    const int row = std::min(currentRow, m_list->topLevelItemCount() - 1);
    m_list->setCurrentItem(row >= 0 ? m_list->topLevelItem(row) : nullptr);
    UpdateButtons();
}

void CSourcesPpg::UpdateButtons()
{
    const bool chosen = m_list->currentItem() != nullptr;
    m_edit->setEnabled(chosen);
    m_delete->setEnabled(chosen);
}

std::optional<SourceSettings> CSourcesPpg::RunEditor(std::optional<size_t> index)
{
    QStringList otherNames;
    for (size_t i = 0; i < m_sources.size(); ++i) {
        // An empty index is unequal to every i, so a new source is checked against all names; for
        // index 1 of three, names 0 and 2 are collected.
        if (i != index)
            otherNames << m_sources[i].name;
    }
    const std::optional<SourceSettings> edited
        = index ? std::optional<SourceSettings>(m_sources[*index]) : std::nullopt;
    // The units are those in the settings, so a choice on the Units page counts here only once it
    // is applied. A unit name that is not known falls back to knots or Celsius.
    CSourceDlg editor(edited, otherNames, SpeedUnitNamed(m_settings.SpeedUnitName).value_or(SpeedUnit::Knots),
        TemperatureUnitNamed(m_settings.TemperatureUnitName).value_or(TemperatureUnit::Celsius), this);
    if (m_runModal(editor) != QDialog::Accepted)
        return std::nullopt;
    // Source() refers to a member of the local editor; the returned optional takes a copy before
    // the editor goes.
    return editor.Source();
}

void CSourcesPpg::OnAdd()
{
    const std::optional<SourceSettings> source = RunEditor(std::nullopt);
    if (!source)
        return;
    m_sources.push_back(*source);
    Fill(int(m_sources.size()) - 1);
    SetModified(true);
}

// The index is -1 when no row is current, and then nothing happens.
void CSourcesPpg::OnEdit()
{
    const int row = m_list->indexOfTopLevelItem(m_list->currentItem());
    if (row < 0)
        return;
    const std::optional<SourceSettings> source = RunEditor(size_t(row));
    // Confirming without a change leaves the page unmodified.
    if (!source || *source == m_sources[size_t(row)])
        return;
    m_sources[size_t(row)] = *source;
    Fill(row);
    SetModified(true);
}

// Asks no confirmation; the settings keep the source until the page is applied. Passing the same
// row to Fill chooses the source that moved up into its place.
void CSourcesPpg::OnDelete()
{
    const int row = m_list->indexOfTopLevelItem(m_list->currentItem());
    if (row < 0)
        return;
    m_sources.erase(m_sources.begin() + row);
    Fill(row);
    SetModified(true);
}
