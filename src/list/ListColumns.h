#pragma once

#include <array>
#include <memory>
#include <vector>

#include <QString>

#include "analysis/Units.h"
#include "core/DateTime.h"
#include "settings/AppSettings.h"

class CListCtrlEx;
class CWindDoc;
class QMenu;
class QWidget;

// The columns of the readings list: the column set of each list with its widths and order in the settings,
// the gust column once the record holds a gust, the fit of columns to their texts, and the cells of a row in
// the units shown. It keeps each row's stored values, so that other units show without reading rows again.
class CListColumns {
public:
    // The widest a column grows when it is fitted to its content.
    static constexpr int FittedWidthLimit = 250;
    // The columns whose texts follow the units shown.
    static constexpr int TemperatureColumn = 2;
    static constexpr int SpeedColumn = 4;
    // The gust column, which both lists have once the record holds a gust: after the five, shown after
    // Wind Speed unless moved, and hidden or shown from the titles' menu.
    static constexpr int GustColumn = ColumnCount;

    CListColumns(CWindDoc& document, CListCtrlEx& list);

    // The units of the settings, as far as they name known ones; true when they differ from those shown.
    bool TakeUnits();
    SpeedUnit Speed() const { return m_speedUnit; }
    TemperatureUnit Temperature() const { return m_temperatureUnit; }

    // Whether the shown columns are those of the choice, with the gust column as the record has it.
    bool BuiltFor(int choice) const;
    // Whether the shown columns have the titles and time format of their column set in the settings.
    bool AsSet(int choice) const;
    bool Built() const { return m_built; }
    // The next fill builds the columns again.
    void Discard() { m_built = false; }
    bool HasGust() const { return m_gust; }

    void Build(int choice);
    // The current widths and display order into the column set of the choice.
    void SaveLayout(int choice);
    // The column of the settings' sort, -1 for the table's own order.
    int SortedColumn() const;
    void Fit();
    // The rows already read, and the titles, in the units now shown, where they are.
    void ShowUnits();
    // The titles' right-click menu, which shows or hides the gust column; none while the list has none.
    std::unique_ptr<QMenu> Menu(QWidget* parent);

    // The rows of the list with their stored values.
    void ClearRows();
    void AppendRow(const QString& station, const DateTime& time, float airTemp, int windDirId,
        float windSpeed, float windGust, const ColumnSet& columns);
    // Rows for WriteRow to fill in before the first.
    void InsertRows(int count);
    void WriteRow(int item, const QString& station, const DateTime& time, float airTemp, int windDirId,
        float windSpeed, float windGust, const ColumnSet& columns);
    void DeleteRows(int first, int count);

private:
    // A column's title: a default title names the unit shown, one the user typed stays as typed.
    QString Title(const ListColumn& column, int index) const;
    // Column c of the list's column set of the choice, the gust column's for GustColumn.
    const ListColumn& Of(int choice, int c) const;
    void WriteCells(int item, const QString& station, const DateTime& time, float airTemp, int windDirId,
        float windSpeed, float windGust, const ColumnSet& columns);

    CWindDoc& m_doc;
    CListCtrlEx& m_list;
    bool m_built = false;
    // The column set the shown columns were built from.
    ColumnSet m_builtColumns;
    ListColumn m_builtGust;
    // Whether the shown columns include the gust column.
    bool m_gust = false;
    // A column set's fit in this run, to the titles while its list has no rows and then once to its rows:
    // the units it was made in and the width it gave each column, -1 for a column it left alone.
    struct Fitting {
        bool started = false;
        bool done = false;
        SpeedUnit speedUnit = SpeedUnit::Knots;
        TemperatureUnit temperatureUnit = TemperatureUnit::Celsius;
        std::array<int, ColumnCount + 1> widths {};
    };
    std::array<Fitting, ColumnSetCount> m_fits;
    SpeedUnit m_speedUnit = SpeedUnit::Knots;
    TemperatureUnit m_temperatureUnit = TemperatureUnit::Celsius;
    // The stored temperature and speed of each row, NaN for a missing value.
    struct RowValues {
        float airTemp;
        float windSpeed;
        float windGust;
    };
    std::vector<RowValues> m_values;
};
