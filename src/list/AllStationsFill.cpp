/*
 * Fills the all-stations list from the latest-readings query, a batch per turn of the event loop.
 * Start leaves an open recordset in m_pending or, for a sorted list, reads and sorts the rows into
 * m_sorted first; AddRows draws on whichever is there, queues itself while rows remain, and then
 * calls m_ended. Start does not empty m_sorted, so a fill under way needs Stop before a new Start.
 * Keep reads the old rows and so must run before they are cleared; RestoreRows looks for them
 * batch by batch, and EndKept settles what is left.
 */
#include "AllStationsFill.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <QHash>
#include <QItemSelectionModel>
#include <QStringList>
#include <QTimer>

#include "analysis/StationOrder.h"
#include "core/Trace.h"
#include "db/DaoException.h"
#include "db/ObservationsRS.h"
#include "db/WindDatabase.h"
#include "list/ListCells.h"
#include "list/ListColumns.h"
#include "poll/WindDoc.h"
#include "widgets/ListCtrlEx.h"

namespace {
constexpr int kStationColumn = 0;
constexpr int kTimeColumn = 1;
constexpr int kDirectionColumn = 3;
// Stands for a null reading. It has to be tested with isnan, since NaN compares unequal even to
// itself.
constexpr float kMissing = std::numeric_limits<float>::quiet_NaN();

template <class T> float Stored(const CDaoField<T>& field)
{
    return field.IsNull() ? kMissing : float(field.Value());
}
} // namespace

CAllStationsFill::CAllStationsFill(CWindDoc& document, CListCtrlEx& list, CListColumns& columns,
    QObject& context, std::function<void()> ended)
    : m_doc(document)
    , m_list(list)
    , m_columns(columns)
    , m_context(context)
    , m_ended(std::move(ended))
{ }

// Defined here, where CObservationsRS is complete: the header only declares it, and the unique_ptr
// must be able to delete it.
CAllStationsFill::~CAllStationsFill() = default;

// Without a database there is nothing to add, so AddRows goes straight to m_ended and the caller
// still hears that the fill is over.
void CAllStationsFill::Start()
{
    if (CDaoDatabase* db = m_doc.Data().OpenDatabase()) {
        try {
            auto rs = std::make_unique<CObservationsRS>(db, ObservationColumns::Of(*db));
            rs->Open(CDaoRecordset::dbOpenSnapshot, rs->Sql().latestReadings);
            if (m_columns.SortedColumn() < 0) {
                m_pending = std::move(rs);
            } else {
                // A sorted list needs every row before it shows the first.
                for (; !rs->IsBOF() && !rs->IsEOF(); rs->MoveNext())
                    m_sorted.push_back(ReadLatestRow(*rs));
            }
        } catch (const CDaoException& e) {
            // The rows already read stay.
            Trace("DAO Exception: '%s'\n", qUtf8Printable(e.m_strDescription));
        }
        // Outside the try, so that rows read before a failure are sorted too; for an unsorted list
        // it returns at once.
        SortRows(m_sorted);
    }
    AddRows(FirstRows);
}

void CAllStationsFill::Stop()
{
    m_pending.reset();
    m_sorted.clear();
    m_sortedNext = 0;
}

CAllStationsFill::LatestRow CAllStationsFill::ReadLatestRow(const CObservationsRS& rs) const
{
    // A station without a name gets a placeholder text, and a null direction becomes -1, which
    // SortRows and the direction cell take as none.
    const QString* station = m_doc.Data().StationName(rs.m_StationID);
    return { station ? *station : QStringLiteral("Station"), rs.ShownTime(), Stored(rs.m_AirTemp),
        rs.m_WindDirID.IsNull() ? -1 : rs.m_WindDirID.Value(), Stored(rs.m_WindSpeed),
        Stored(rs.m_WindGust) };
}

// Sorts small keys that point at the rows, then moves each row into place once, instead of moving
// whole rows about during the sort.
void CAllStationsFill::SortRows(std::vector<LatestRow>& rows) const
{
    const int column = m_columns.SortedColumn();
    if (column < 0 || rows.size() < 2)
        return;
    QStringList names;
    for (const LatestRow& row : rows)
        names << row.station;
    names.removeDuplicates();
    names = SortStationNames(names);
    QHash<QString, int> stationRank;
    for (int rank = 0; rank < names.size(); ++rank)
        stationRank.insert(names[rank], rank);

    struct Key {
        bool missing;
        double value;
        int station;
        std::size_t row;
    };
    const CWindDatabase& data = m_doc.Data();
    std::vector<Key> keys;
    keys.reserve(rows.size());
    for (std::size_t n = 0; n < rows.size(); ++n) {
        const LatestRow& row = rows[n];
        Key key { false, 0.0, stationRank.value(row.station), n };
        switch (column) {
        case kStationColumn:
            key.value = key.station;
            break;
        case kTimeColumn:
            // Rows without a time share the value 0.0, so that they compare equal and fall through
            // to the station order.
            key.missing = !row.time.IsValid();
            key.value = key.missing ? 0.0 : row.time.DaysSince(DateTime());
            break;
        case CListColumns::TemperatureColumn:
            key.missing = std::isnan(row.airTemp);
            key.value = row.airTemp;
            break;
        case kDirectionColumn: {
            // Stored counter-clockwise from east; a person reads a compass clockwise from north.
            const float* angle
                = row.windDirId < 0 ? nullptr : data.DirectionAngle(std::int16_t(row.windDirId));
            key.missing = !angle;
            // East, stored as 0, gives 450 and then 90; north, stored as 90, gives 360 and then 0.
            // The inner fmod keeps the sign, so an angle above 450 comes out negative and the
            // added 360 brings it back: 500 gives -50, then 310.
            key.value = angle ? std::fmod(std::fmod(450.0 - *angle, 360.0) + 360.0, 360.0) : 0.0;
            break;
        }
        case CListColumns::SpeedColumn:
            key.missing = std::isnan(row.windSpeed);
            key.value = row.windSpeed;
            break;
        case CListColumns::GustColumn:
            key.missing = std::isnan(row.windGust);
            key.value = key.missing ? 0.0 : row.windGust;
            break;
        }
        keys.push_back(key);
    }
    const bool descending = m_doc.Settings().SortDescending;
    std::stable_sort(keys.begin(), keys.end(), [descending](const Key& a, const Key& b) {
        // Tested before the direction is looked at, so that missing values stay last in a
        // descending list too.
        if (a.missing != b.missing)
            return b.missing;
        if (a.value != b.value)
            return descending ? a.value > b.value : a.value < b.value;
        // Ties go by ascending station even when the column descends; stable_sort leaves full ties
        // as read.
        return a.station < b.station;
    });
    std::vector<LatestRow> sorted;
    sorted.reserve(rows.size());
    for (const Key& key : keys)
        sorted.push_back(std::move(rows[key.row]));
    rows = std::move(sorted);
}

// Adds one batch. With 50000 sorted rows the first call shows 2000 and the later turns 20000,
// 20000 and 8000.
void CAllStationsFill::AddRows(int count)
{
    if (m_pending || m_sortedNext < m_sorted.size()) {
        const ColumnSet& columns = m_doc.Settings().m_columns[0];
        const auto append = [this, &columns](const LatestRow& row) {
            m_columns.AppendRow(
                row.station, row.time, row.airTemp, row.windDirId, row.windSpeed, row.windGust, columns);
        };
        const int first = m_list.GetItemCount();
        // Stays false when a read fails, so that the fill ends with the rows it has instead of
        // queueing another turn.
        bool more = false;
        try {
            const CListCtrlEx::FillGuard fill(m_list);
            if (m_pending) {
                CObservationsRS& rs = *m_pending;
                for (int n = 0; n < count && !rs.IsBOF() && !rs.IsEOF(); ++n, rs.MoveNext())
                    append(ReadLatestRow(rs));
                more = !rs.IsBOF() && !rs.IsEOF();
            } else {
                const std::size_t end = std::min(m_sorted.size(), m_sortedNext + std::size_t(count));
                for (; m_sortedNext < end; ++m_sortedNext)
                    append(m_sorted[m_sortedNext]);
                more = m_sortedNext < m_sorted.size();
            }
        } catch (const CDaoException& e) {
            // The rows already added stay.
            Trace("DAO Exception: '%s'\n", qUtf8Printable(e.m_strDescription));
        }
        m_columns.Fit();
        RestoreRows(first);
        if (more) {
            // Thousands of stations: the first show at once, the rest follow between events.
            QTimer::singleShot(0, &m_context, [this] { AddRows(RowsPerTurn); });
            return;
        }
        Stop();
    }
    m_ended();
}

void CAllStationsFill::EndKept()
{
    // A current row whose key did not come back keeps its place, as far as the rows reach.
    const int rows = m_list.GetItemCount();
    // Row 9 of a list that came back with 5 rows becomes row 4. NoUpdate moves the current cell
    // without selecting it, and no other row is selected in place of a lost one.
    if (m_keeping && !m_kept.currentFound && m_kept.currentRow >= 0 && rows > 0)
        m_list.selectionModel()->setCurrentIndex(
            m_list.model()->index(std::min(m_kept.currentRow, rows - 1), m_kept.currentColumn),
            QItemSelectionModel::NoUpdate);
    Forget();
}

void CAllStationsFill::Forget()
{
    m_keeping = false;
    m_kept = KeptRows();
}

void CAllStationsFill::Keep()
{
    // Rows kept from an earlier refill that has not brought them back yet are still the ones to keep.
    if (m_keeping)
        return;
    KeptRows kept;
    const int selected = ChosenItem(m_list, kept.selected);
    // With nothing selected there is nothing to look for, so it counts as found; the same goes for
    // the current row below.
    kept.selectedFound = selected < 0;
    const QModelIndex current = m_list.currentIndex();
    if (current.isValid()) {
        kept.currentRow = current.row();
        kept.currentColumn = current.column();
        m_list.GetCellText(current.row(), 0, kept.current);
    }
    kept.currentFound = !current.isValid();
    m_kept = kept;
    m_keeping = !kept.selectedFound || !kept.currentFound;
}

void CAllStationsFill::RestoreRows(int first)
{
    if (!m_keeping)
        return;
    QItemSelectionModel* selection = m_list.selectionModel();
    const QAbstractItemModel* model = m_list.model();
    for (int item = first; item < m_list.GetItemCount() && !(m_kept.selectedFound && m_kept.currentFound);
         ++item) {
        QString key;
        m_list.GetCellText(item, 0, key);
        // The first row with the key wins, as the flag stops further matches. The selection is put
        // back separately, since the current row need not be the selected one.
        if (!m_kept.currentFound && key == m_kept.current) {
            selection->setCurrentIndex(
                model->index(item, m_kept.currentColumn), QItemSelectionModel::NoUpdate);
            m_kept.currentFound = true;
        }
        if (!m_kept.selectedFound && key == m_kept.selected) {
            selection->select(
                model->index(item, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            m_kept.selectedFound = true;
        }
    }
    // Until both are back m_keeping stays set, so that the next batch goes on looking and Keep
    // does not overwrite the keys.
    if (m_kept.selectedFound && m_kept.currentFound)
        m_keeping = false;
}
