#pragma once

#include <array>
#include <vector>

#include <QDialog>

#include "settings/GraphSeries.h"

class CListCtrlEx;
class CWindDatabase;
class QComboBox;
class QItemSelection;
class QPushButton;

// The widths of the Station, Reading, Colour and Style columns for a list listWidth pixels wide, frame
// included: the station column is twice as wide as each of the others.
std::array<int, 4> SeriesColumnWidths(int listWidth);

// "Graph Series": adds, changes and removes series in a working copy of the graph's list. The caller
// takes m_series after OK; the list it passed in is never touched.
class CSeriesDlg : public QDialog {
    Q_OBJECT
public:
    // Stations are those of the station cache, in the list's order; the database is not opened. "Wind Gust"
    // is offered when the record holds gusts or a series of the list reads them.
    CSeriesDlg(
        const std::vector<GraphSeries>& series, const CWindDatabase& data, bool holdsGusts, QWidget* parent);

    // One element per row of the list, in the same order, except after a Delete of a pair that the list
    // holds twice: the pair's first element goes with the selected row.
    std::vector<GraphSeries> m_series;

private:
    void AppendRow(const GraphSeries& series);
    void UpdateAddButton();
    void OnAdd();
    void OnDelete();
    void OnRowSelectionChanged(const QItemSelection& selected);
    void ShowRowInSelectors(int item);
    // The first row showing station and reading, or -1.
    int FindRow(const QString& station, const QString& reading) const;

    QComboBox* m_station = nullptr;
    QComboBox* m_reading = nullptr;
    QComboBox* m_colour = nullptr;
    QComboBox* m_style = nullptr;
    CListCtrlEx* m_list = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_delete = nullptr;
};
