#include "SeriesDlg.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <utility>

#include <QComboBox>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QSignalBlocker>

#include "analysis/StationOrder.h"
#include "core/DialogBuilder.h"
#include "db/WindDatabase.h"
#include "widgets/ListCtrlEx.h"
#include "res/DialogTemplates.h"
#include "res/Resource.h"

namespace {
enum Column { StationColumn, ReadingColumn, ColourColumn, StyleColumn };

// A drop-down list is as tall as its closed box; the template's height is how far it drops.
QComboBox* AddDropDownList(QDialog& dialog, const char* name, const QRect& rect)
{
    auto* selector = new QComboBox(&dialog);
    selector->setObjectName(QString::fromLatin1(name));
    // The size hint then follows the entries as they come, for the row to fit them.
    selector->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    const int height = selector->sizeHint().height();
    selector->setGeometry(rect.x(), rect.y(), rect.width(), height);
    selector->setMaxVisibleItems(std::max(1, rect.height() / std::max(1, height)));
    return selector;
}

// In the desktop's font the template's widths cut "Wind Direction" and "DashDotDot" short. Each selector
// after the first widens to show its longest entry whole, pushing those before it to the left with their
// labels, and the first (the station's, the widest) gives up the room: the row keeps both its ends.
void FitSelectorRow(std::initializer_list<QComboBox*> row, const std::vector<QWidget*>& labels)
{
    const std::vector<QComboBox*> selectors(row);
    int right = selectors.back()->geometry().right();
    for (std::size_t i = selectors.size() - 1; i > 0; --i) {
        QComboBox* selector = selectors[i];
        const QRect was = selector->geometry();
        const int gap = was.left() - selectors[i - 1]->geometry().right();
        const int width = std::max(was.width(), selector->sizeHint().width());
        const QRect placed(right - width + 1, was.y(), width, was.height());
        for (QWidget* label : labels) {
            if (label->x() == was.x())
                label->move(placed.x(), label->y());
        }
        selector->setGeometry(placed);
        right = placed.left() - gap;
    }
    QRect first = selectors.front()->geometry();
    first.setRight(right);
    selectors.front()->setGeometry(first);
}

template <class Table> void AddNames(QComboBox& selector, const Table& table)
{
    for (const auto& row : table)
        selector.addItem(QString::fromUtf8(row.name));
}
} // namespace

std::array<int, 4> SeriesColumnWidths(int listWidth)
{
    const int unit = (listWidth - 5) / 5;
    return { 2 * unit, unit, unit, unit };
}

CSeriesDlg::CSeriesDlg(
    const std::vector<GraphSeries>& series, const CWindDatabase& data, bool holdsGusts, QWidget* parent)
    : QDialog(parent)
    , m_series(series)
{
    setObjectName(QStringLiteral("SeriesDlg"));
    const DialogTemplate& form = SeriesTemplate();
    const DialogUnits units = SetUpDialog(*this, form);
    std::vector<QWidget*> labels;
    // Made in the template's order, which is also the order of the focus chain.
    for (const DialogItem& item : form.items) {
        const QRect rect = units.Rect(item);
        switch (item.id) {
        case IDC_SERIES_STATION:
            m_station = AddDropDownList(*this, "station", rect);
            break;
        case IDC_SERIES_READING:
            m_reading = AddDropDownList(*this, "reading", rect);
            break;
        case IDC_SERIES_COLOUR:
            m_colour = AddDropDownList(*this, "colour", rect);
            break;
        case IDC_SERIES_STYLE:
            m_style = AddDropDownList(*this, "style", rect);
            break;
        case IDC_SERIES_LIST:
            m_list = new CListCtrlEx(this);
            m_list->setObjectName(QStringLiteral("series"));
            m_list->setGeometry(rect);
            break;
        case IDC_SERIES_ADD:
            m_add = qobject_cast<QPushButton*>(AddStandardItem(*this, item, rect));
            m_add->setObjectName(QStringLiteral("add"));
            break;
        case IDC_SERIES_DELETE:
            m_delete = qobject_cast<QPushButton*>(AddStandardItem(*this, item, rect));
            m_delete->setObjectName(QStringLiteral("delete"));
            break;
        default: {
            QWidget* made = AddStandardItem(*this, item, rect);
            if (item.kind == DialogItemKind::Label && made)
                labels.push_back(made);
            break;
        }
        }
    }

    AddNames(*m_colour, ColourTable);
    AddNames(*m_style, PenStyleTable);
    const bool offerGusts = holdsGusts
        || std::ranges::any_of(m_series, [](const GraphSeries& s) { return s.m_kind == ReadingWindGust; });
    for (const ReadingRow& row : ReadingTable) {
        if (row.kind != ReadingWindGust || offerGusts)
            m_reading->addItem(QString::fromUtf8(row.name));
    }
    // In the order of the station chooser beside the latest readings.
    QStringList stations;
    data.ForEachStation([&stations](const QString& name, std::int32_t) { stations << name; });
    m_station->addItems(SortStationNames(stations));
    // A combo box selects its first entry as it fills; the dialog starts with none chosen.
    for (QComboBox* selector : { m_station, m_reading, m_colour, m_style })
        selector->setCurrentIndex(-1);
    FitSelectorRow({ m_station, m_reading, m_colour, m_style }, labels);

    const std::array<int, 4> widths = SeriesColumnWidths(m_list->width());
    const char* const headings[] = { "Station", "Reading", "Colour", "Style" };
    for (int column = StationColumn; column <= StyleColumn; ++column)
        m_list->InsertColumn(column, QString::fromLatin1(headings[column]), widths[std::size_t(column)]);

    UpdateAddButton();
    m_delete->setEnabled(false);
    {
        const CListCtrlEx::FillGuard fill(*m_list);
        for (const GraphSeries& shown : m_series)
            AppendRow(shown);
    }

    for (QComboBox* selector : { m_station, m_reading, m_colour, m_style })
        connect(selector, &QComboBox::currentIndexChanged, this, &CSeriesDlg::UpdateAddButton);
    connect(m_add, &QPushButton::clicked, this, &CSeriesDlg::OnAdd);
    connect(m_delete, &QPushButton::clicked, this, &CSeriesDlg::OnDelete);
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        &CSeriesDlg::OnRowSelectionChanged);
}

void CSeriesDlg::AppendRow(const GraphSeries& series)
{
    const int item = m_list->AppendItem();
    m_list->SetCellText(item, StationColumn, series.m_station);
    m_list->SetCellText(item, ReadingColumn, series.m_reading);
    m_list->SetCellText(item, ColourColumn, series.m_colour);
    m_list->SetCellText(item, StyleColumn, series.m_style);
}

void CSeriesDlg::UpdateAddButton()
{
    m_add->setEnabled(m_station->currentIndex() >= 0 && m_reading->currentIndex() >= 0
        && m_colour->currentIndex() >= 0 && m_style->currentIndex() >= 0);
}

void CSeriesDlg::OnAdd()
{
    const QString station = m_station->currentText();
    const QString style = m_style->currentText();
    const QString colour = m_colour->currentText();
    const QString reading = m_reading->currentText();

    const auto listed = std::ranges::find_if(
        m_series, [&](const GraphSeries& s) { return s.m_station == station && s.m_reading == reading; });
    if (listed != m_series.end()) {
        listed->SetStyle(style);
        listed->SetColour(colour);
        // After a Delete of a pair listed twice the rows no longer follow the elements by index.
        const int item = FindRow(station, reading);
        if (item >= 0) {
            m_list->SetCellText(item, ColourColumn, colour);
            m_list->SetCellText(item, StyleColumn, style);
        }
        return;
    }

    GraphSeries added;
    added.SetStation(station);
    added.SetReading(reading);
    added.SetStyle(style);
    added.SetColour(colour);
    m_series.push_back(std::move(added));
    AppendRow(m_series.back());
}

void CSeriesDlg::OnDelete()
{
    const QModelIndexList selected = m_list->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return;
    const int item = std::ranges::min(selected, {}, &QModelIndex::row).row();
    QString station;
    QString reading;
    m_list->GetCellText(item, StationColumn, station);
    m_list->GetCellText(item, ReadingColumn, reading);
    // The pair's first element goes, which is the selected row's own unless a hand-edited list holds the
    // pair twice.
    const auto listed = std::ranges::find_if(
        m_series, [&](const GraphSeries& s) { return s.m_station == station && s.m_reading == reading; });
    if (listed == m_series.end())
        return;
    m_series.erase(listed);
    // With no current row the list picks no neighbour to select in the deleted row's place, so a
    // second Delete removes nothing the user did not choose.
    m_list->selectionModel()->clear();
    m_list->DeleteItem(item);
}

int CSeriesDlg::FindRow(const QString& station, const QString& reading) const
{
    for (int item = 0; item < m_list->GetItemCount(); ++item) {
        QString rowStation;
        QString rowReading;
        m_list->GetCellText(item, StationColumn, rowStation);
        m_list->GetCellText(item, ReadingColumn, rowReading);
        if (rowStation == station && rowReading == reading)
            return item;
    }
    return -1;
}

void CSeriesDlg::OnRowSelectionChanged(const QItemSelection& selected)
{
    for (const QModelIndex& cell : selected.indexes()) {
        if (cell.column() == StationColumn)
            ShowRowInSelectors(cell.row());
    }
    m_delete->setEnabled(m_list->selectionModel()->hasSelection());
}

void CSeriesDlg::ShowRowInSelectors(int item)
{
    const std::pair<QComboBox*, int> cells[] = {
        { m_station, StationColumn },
        { m_reading, ReadingColumn },
        { m_style, StyleColumn },
        { m_colour, ColourColumn },
    };
    for (const auto& [selector, column] : cells) {
        QString text;
        m_list->GetCellText(item, column, text);
        const int entry = selector->findText(text, Qt::MatchStartsWith);
        if (entry < 0)
            continue;
        // Shown from a row, a selection leaves Add as it was.
        const QSignalBlocker quiet(selector);
        selector->setCurrentIndex(entry);
    }
}
