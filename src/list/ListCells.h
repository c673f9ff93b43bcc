#pragma once

#include <algorithm>
#include <cmath>

#include <QItemSelectionModel>
#include <QString>

#include "analysis/Units.h"
#include "widgets/ListCtrlEx.h"

// The texts of the readings list's cells, empty for a missing value (NaN).
inline QString SpeedCell(float knots, SpeedUnit unit)
{
    return std::isnan(knots) ? QString() : SpeedText(knots, unit);
}

inline QString TemperatureCell(float celsius, TemperatureUnit unit)
{
    return std::isnan(celsius) ? QString() : TemperatureText(celsius, unit);
}

// The column-0 text of the first selected item of list, and that item (-1 and the empty text for none).
inline int ChosenItem(const CListCtrlEx& list, QString& text)
{
    text.clear();
    const QModelIndexList rows
        = list.selectionModel() ? list.selectionModel()->selectedRows() : QModelIndexList();
    if (rows.isEmpty())
        return -1;
    const int item
        = std::min_element(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) {
              return a.row() < b.row();
          })->row();
    list.GetCellText(item, 0, text);
    return item;
}
