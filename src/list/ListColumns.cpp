/*
 * Builds the readings list's columns from the settings, writes its rows, and carries widths, order
 * and units between the two. Build fixes the column set, and with it m_gust, which the row, title
 * and sorting methods rely on, so it comes before them. m_values runs parallel to the list's rows
 * and holds the unrounded readings, from which ShowUnits writes the cells again after TakeUnits
 * has changed the units. Rows must therefore be added and removed through this class, or the two
 * fall out of step.
 */
#include "ListColumns.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include <QMenu>

#include "db/WindDatabase.h"
#include "list/ListCells.h"
#include "poll/WindDoc.h"
#include "settings/SettingsFile.h"
#include "widgets/ListCtrlEx.h"

CListColumns::CListColumns(CWindDoc& document, CListCtrlEx& list)
    : m_doc(document)
    , m_list(list)
{ }

// Only takes over the units and tells whether they changed; headings and cells already shown keep
// the old ones until ShowUnits or Build. A name that is not known falls back to knots or Celsius.
bool CListColumns::TakeUnits()
{
    const AppSettings& settings = m_doc.Settings();
    const SpeedUnit speed = SpeedUnitNamed(settings.SpeedUnitName).value_or(SpeedUnit::Knots);
    const TemperatureUnit temperature
        = TemperatureUnitNamed(settings.TemperatureUnitName).value_or(TemperatureUnit::Celsius);
    const bool changed = speed != m_speedUnit || temperature != m_temperatureUnit;
    m_speedUnit = speed;
    m_temperatureUnit = temperature;
    return changed;
}

// False also when the record has begun or ceased to hold gusts since Build, as the list then has a
// column too few or too many.
bool CListColumns::BuiltFor(int choice) const
{
    return m_built && choice == m_doc.Settings().ListType && m_gust == m_doc.Data().HoldsGusts();
}

// Compares with the copies that Build took. Only names and formats count, as they change the
// texts; a new width or order alone does not.
bool CListColumns::AsSet(int choice) const
{
    const AppSettings& settings = m_doc.Settings();
    if (!BuiltFor(choice))
        return false;
    const int set = settings.ListType == 0 ? 0 : 1;
    const ColumnSet& columns = settings.m_columns[set];
    if (m_gust && settings.m_gustColumns[set].Name != m_builtGust.Name)
        return false;
    return std::equal(columns.begin(), columns.end(), m_builtColumns.begin(),
        [](const ListColumn& a, const ListColumn& b) { return a.Name == b.Name && a.Format == b.Format; });
}

// Set 0 belongs to the all-stations list and set 1 to every other choice. The gust column is
// stored apart from the others, so c must be GustColumn or an index below ColumnCount.
const ListColumn& CListColumns::Of(int choice, int c) const
{
    const int set = choice == 0 ? 0 : 1;
    const AppSettings& settings = m_doc.Settings();
    return c == GustColumn ? settings.m_gustColumns[size_t(set)] : settings.m_columns[size_t(set)][size_t(c)];
}

// Only a title still at its default follows the units; one that the user has renamed is shown as
// it stands. The temperature gets its unit appended when it is not Celsius, while the speeds have
// the knots in their name replaced.
QString CListColumns::Title(const ListColumn& column, int index) const
{
    const char* fixed = index == GustColumn ? DefaultGustColumnName : DefaultColumnNames[size_t(index)];
    if (column.Name != QString::fromUtf8(fixed))
        return column.Name;
    if (index == TemperatureColumn && m_temperatureUnit != TemperatureUnit::Celsius)
        return column.Name + QStringLiteral(" (") + UnitName(m_temperatureUnit) + u')';
    if (index == SpeedColumn || index == GustColumn) {
        const QString shown = u'(' + UnitName(m_speedUnit) + u')';
        return QString(column.Name).replace(u'(' + UnitName(SpeedUnit::Knots) + u')', shown);
    }
    return column.Name;
}

// A stored gust column counts only while the list has one; otherwise the list is taken as
// unsorted, and the setting stays for later.
int CListColumns::SortedColumn() const
{
    const int column = m_doc.Settings().SortColumn;
    return column >= 0 && (column < ColumnCount || (column == GustColumn && m_gust)) ? column : -1;
}

void CListColumns::ShowUnits()
{
    for (const int c : { TemperatureColumn, SpeedColumn })
        m_list.SetColumnHeading(c, Title(m_builtColumns[size_t(c)], c));
    if (m_gust)
        m_list.SetColumnHeading(GustColumn, Title(m_builtGust, GustColumn));
    {
        // One change for the views rather than two for every row.
        const CListCtrlEx::FillGuard fill(m_list);
        // The smaller of the two counts, so that neither the list nor m_values is read past its
        // end.
        const int rows = std::min(m_list.GetItemCount(), int(m_values.size()));
        for (int item = 0; item < rows; ++item) {
            const RowValues& values = m_values[size_t(item)];
            m_list.SetCellText(item, TemperatureColumn, TemperatureCell(values.airTemp, m_temperatureUnit));
            m_list.SetCellText(item, SpeedColumn, SpeedCell(values.windSpeed, m_speedUnit));
            if (m_gust)
                m_list.SetCellText(item, GustColumn, SpeedCell(values.windGust, m_speedUnit));
        }
    }
    Fit();
}

void CListColumns::Build(int choice)
{
    ClearRows();
    while (m_list.GetColumnCount() > 0)
        m_list.DeleteColumn(0);
    const AppSettings& settings = m_doc.Settings();
    const int set = choice == 0 ? 0 : 1;
    const ColumnSet& columns = settings.m_columns[set];
    // Copies, since the settings may change while the list still shows these columns; AsSet and
    // ShowUnits work from them.
    m_builtColumns = columns;
    m_builtGust = settings.m_gustColumns[set];
    m_gust = m_doc.Data().HoldsGusts();
    for (int c = 0; c < ColumnCount; ++c)
        m_list.InsertColumn(c, Title(columns[c], c), columns[c].Width);
    if (m_gust)
        m_list.InsertColumn(GustColumn, Title(m_builtGust, GustColumn), m_builtGust.Width);
    // Column c shows at position Order of column c; anything but the five distinct positions keeps the
    // natural order. The list takes the column of each position.
    std::vector<int> order(ColumnCount, -1);
    // Turns positions by column into columns by position: Orders 2, 0, 1, 3, 4 give the array 1,
    // 2, 0, 3, 4. A position out of range or taken twice ends the loop, and iota then overwrites
    // what was filled in.
    bool valid = true;
    for (int c = 0; c < ColumnCount && valid; ++c) {
        const int position = columns[c].Order;
        valid = position >= 0 && position < ColumnCount && order[size_t(position)] < 0;
        if (valid)
            order[size_t(position)] = c;
    }
    if (!valid)
        std::iota(order.begin(), order.end(), 0);
    if (m_gust) {
        // Its own place among the six, else just after Wind Speed wherever that shows.
        const int stored = m_builtGust.Order;
        const auto speed = std::find(order.begin(), order.end(), SpeedColumn);
        // A stored place equal to ColumnCount is the end of the array, so the gust can show last.
        // The speed column is found in either case, as the array holds each of the five once.
        const auto at = stored >= 0 && stored <= ColumnCount ? order.begin() + stored : speed + 1;
        order.insert(at, GustColumn);
        // Hidden rather than left out, so that Menu can show it again without a rebuild.
        m_list.setColumnHidden(GustColumn, !settings.m_gustShown[size_t(set)]);
    }
    m_list.SetColumnOrderArray(order);
    // Only the all-stations list sorts: a station's history stays newest first.
    m_list.SetSortable(choice == 0);
    if (choice == 0)
        m_list.SetSortOrder(
            SortedColumn(), m_doc.Settings().SortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
    m_built = true;
}

// Updates the settings in memory only. With the gust shown third, the five still get places 0 to 4
// and the gust gets 2, which is where Build inserts it again.
void CListColumns::SaveLayout(int choice)
{
    AppSettings& settings = m_doc.Settings();
    const int set = choice == 0 ? 0 : 1;
    ColumnSet& columns = settings.m_columns[set];
    // The five keep their places among themselves, as earlier versions read them, wherever the gust shows.
    int place = 0;
    for (const int c : m_list.GetColumnOrderArray()) {
        if (c < ColumnCount) {
            columns[c].Order = place++;
            columns[c].Width = m_list.GetColumnWidth(c);
        }
    }
    // The column exists only if Build made it; without it the stored gust layout is left alone.
    if (m_list.GetColumnCount() > GustColumn) {
        ListColumn& gust = settings.m_gustColumns[set];
        gust.Order = m_list.GetColumnPosition(GustColumn);
        const bool shown = !m_list.isColumnHidden(GustColumn);
        settings.m_gustShown[set] = shown;
        // A hidden column has no width of its own; the one it had comes back with it.
        if (shown) {
            gust.Width = m_list.GetColumnWidth(GustColumn);
            gust.HasStoredWidth = true;
        }
    }
}

// Returns null when there is no gust column to switch. The action calls back into this object,
// which must outlive the menu.
std::unique_ptr<QMenu> CListColumns::Menu(QWidget* parent)
{
    if (!m_gust)
        return nullptr;
    auto menu = std::make_unique<QMenu>(parent);
    QAction* gust = menu->addAction(QStringLiteral("Wind Gust"), parent, [this](bool shown) {
        // The width it has while it shows is the one it comes back with.
        SaveLayout(m_doc.Settings().ListType);
        m_list.setColumnHidden(GustColumn, !shown);
        // A column that comes back without a width would stay invisible, so it takes the stored
        // one.
        if (shown && m_list.GetColumnWidth(GustColumn) <= 0)
            m_list.SetColumnWidth(GustColumn, Of(m_doc.Settings().ListType, GustColumn).Width);
        // Saved a second time, now with the new visibility, before the settings are written out.
        SaveLayout(m_doc.Settings().ListType);
        StoreSettingsNow();
    });
    gust->setCheckable(true);
    // Setting the check mark does not emit triggered, so the handler above does not run here.
    gust->setChecked(!m_list.isColumnHidden(GustColumn));
    return menu;
}

void CListColumns::Fit()
{
    // A column that the settings held no width for is the program's: while the list has no rows it fits its
    // title, at the run's first fill with rows its title and its cells. Later widths are the user's, who may
    // have dragged them. A column still as wide as the program made it stays the program's: it fits the rows
    // when they come, and again the texts of new units.
    const AppSettings& settings = m_doc.Settings();
    const int set = settings.ListType == 0 ? 0 : 1;
    Fitting& fit = m_fits[size_t(set)];
    const auto refit = [&](int c) {
        m_list.FitColumnWidth(c, FittedWidthLimit);
        fit.widths[size_t(c)] = m_list.GetColumnWidth(c);
    };
    // Compares with the width that the last fit left; a difference means that someone else has set
    // it since.
    const auto untouched = [&](int c) { return fit.widths[size_t(c)] == m_list.GetColumnWidth(c); };
    if (!fit.done) {
        for (int c = 0; c < m_list.GetColumnCount(); ++c) {
            // A column fitted to its title at 80 and dragged to 120 before the first rows no
            // longer matches, so it is left at 120. The -1 marks a column as not the program's, so
            // later unit changes leave it alone.
            if (!Of(set, c).HasStoredWidth && !m_list.isColumnHidden(c) && (!fit.started || untouched(c)))
                refit(c);
            else
                fit.widths[size_t(c)] = -1;
        }
        fit.started = true;
        // An empty list does not finish the fitting, so the first fill with rows fits the cells
        // too.
        fit.done = m_list.GetItemCount() > 0;
    } else {
        // After that, only a change of unit refits, and only the columns whose texts it changes.
        if (fit.temperatureUnit != m_temperatureUnit && untouched(TemperatureColumn))
            refit(TemperatureColumn);
        if (fit.speedUnit != m_speedUnit && untouched(SpeedColumn))
            refit(SpeedColumn);
        if (fit.speedUnit != m_speedUnit && m_gust && !m_list.isColumnHidden(GustColumn)
            && untouched(GustColumn))
            refit(GustColumn);
    }
    fit.speedUnit = m_speedUnit;
    fit.temperatureUnit = m_temperatureUnit;
}

void CListColumns::ClearRows()
{
    m_list.DeleteAllItems();
    m_values.clear();
}

void CListColumns::AppendRow(const QString& station, const DateTime& time, float airTemp, int windDirId,
    float windSpeed, float windGust, const ColumnSet& columns)
{
    m_values.push_back({ airTemp, windSpeed, windGust });
    WriteCells(m_list.AppendItem(), station, time, airTemp, windDirId, windSpeed, windGust, columns);
}

// Makes room at the top for newer rows, in the list and in m_values alike; WriteRow then fills
// each one.
void CListColumns::InsertRows(int count)
{
    m_list.InsertItems(0, count);
    m_values.insert(m_values.begin(), std::size_t(count), RowValues {});
}

// The row must exist already, from AppendRow or InsertRows, as m_values is indexed without a
// check.
void CListColumns::WriteRow(int item, const QString& station, const DateTime& time, float airTemp,
    int windDirId, float windSpeed, float windGust, const ColumnSet& columns)
{
    m_values[std::size_t(item)] = { airTemp, windSpeed, windGust };
    WriteCells(item, station, time, airTemp, windDirId, windSpeed, windGust, columns);
}

void CListColumns::WriteCells(int item, const QString& station, const DateTime& time, float airTemp,
    int windDirId, float windSpeed, float windGust, const ColumnSet& columns)
{
    const CWindDatabase& data = m_doc.Data();
    m_list.SetCellText(item, 0, station);
    QString timeText = time.Format(QStringLiteral("%H:%M %d %B %Y"));
    // The user's format applies only if it yields some text; otherwise the standard one stays, so
    // that the cell is not blank.
    if (!columns[1].Format.isEmpty()) {
        const QString own = time.Format(columns[1].Format);
        if (!own.isEmpty())
            timeText = own;
    }
    m_list.SetCellText(item, 1, timeText);
    m_list.SetCellText(item, TemperatureColumn, TemperatureCell(airTemp, m_temperatureUnit));
    // No direction and an id without a name both give an empty cell.
    const QString* direction = windDirId < 0 ? nullptr : data.DirectionName(std::int16_t(windDirId));
    m_list.SetCellText(item, 3, direction ? *direction : QString());
    m_list.SetCellText(item, SpeedColumn, SpeedCell(windSpeed, m_speedUnit));
    if (m_gust)
        m_list.SetCellText(item, GustColumn, SpeedCell(windGust, m_speedUnit));
}

// The range must lie within the rows: erasing past the end of m_values is undefined.
void CListColumns::DeleteRows(int first, int count)
{
    m_list.DeleteItems(first, count);
    m_values.erase(m_values.begin() + first, m_values.begin() + first + count);
}
