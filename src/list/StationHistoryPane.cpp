/*
 * Shows one station's readings as a window of rows that slides over its whole history. Fill starts
 * a window or refreshes the one kept, writes all its rows and asks for a count. Scrolling calls
 * OnWindowScrolled, which moves the window a step, hands the change to ShowWindowChange and lets
 * m_slideTimer ask again until a step changes nothing. Both set m_sliding while they work, so that
 * signals raised by their own changes to the list start no second slide and leave the remembered
 * keys alone.
 */
#include "StationHistoryPane.h"

#include <algorithm>

#include <QItemSelectionModel>

#include "core/Trace.h"
#include "db/DaoException.h"
#include "db/WindDatabase.h"
#include "list/HistoryCounter.h"
#include "list/ListCells.h"
#include "list/ListColumns.h"
#include "poll/WindDoc.h"
#include "widgets/ListCtrlEx.h"

CStationHistoryPane::CStationHistoryPane(
    CWindDoc& document, CListCtrlEx& list, CListColumns& columns, QObject& receiver)
    : m_doc(document)
    , m_list(list)
    , m_columns(columns)
    , m_receiver(receiver)
{
    // A single shot without an interval fires in a later turn of the event loop, so waiting input
    // is handled between two steps.
    m_slideTimer.setSingleShot(true);
    m_slideTimer.setInterval(0);
    QObject::connect(
        &m_slideTimer, &QTimer::timeout, &receiver, [this] { OnWindowScrolled(m_list.WindowTop()); });
    QObject::connect(&m_list, &CListCtrlEx::WindowScrolled, &receiver,
        [this](std::int64_t top) { OnWindowScrolled(top); });
    QObject::connect(
        m_list.selectionModel(), &QItemSelectionModel::selectionChanged, &receiver, [this] { KeepKeys(); });
    QObject::connect(
        m_list.selectionModel(), &QItemSelectionModel::currentChanged, &receiver, [this] { KeepKeys(); });
}

// Defined here because the header only declares CHistoryCounter, and its unique_ptr needs the
// complete type to delete it.
CStationHistoryPane::~CStationHistoryPane() = default;

void CStationHistoryPane::Close()
{
    // The window goes first: a scroll or selection signal, or a count that arrives late, then
    // finds no window and does nothing. The next Fill starts afresh, even for the same station.
    m_window.reset();
    m_list.EndWindow();
}

void CStationHistoryPane::Fill(const QString& station)
{
    CDaoDatabase* db = m_doc.Data().OpenDatabase();
    const QString path = m_doc.Data().DatabasePath();
    // Another station or file, or a database that does not open, makes the held rows and keys
    // meaningless, so all of them start anew.
    const bool kept = m_window && db && station == m_windowStation && path == m_windowPath;
    // A window scrolled down stays where it is; one at the top shows the rows recorded since above.
    const std::int64_t top = kept ? m_list.WindowTop() : 0;
    const bool atTop = top <= 0;
    // WindowTop counts from the start of the history, items from the window's first row: top 1200
    // with First() at 1000 is item 200.
    int topItem = kept ? int(std::max<std::int64_t>(0, top - m_window->First())) : 0;
    m_sliding = true;
    try {
        if (!kept) {
            m_window.reset();
            m_selectedKey.reset();
            m_currentKey.reset();
            m_columns.ClearRows();
            m_list.EndWindow();
            if (db) {
                m_window = std::make_unique<CHistoryWindow>(*db, station, PageRows, WindowPages);
                m_window->Start();
            }
        } else {
            // Rows added in front push the old top row down: after three of them item 200 is item
            // 203, and scrolling there keeps the same reading at the top.
            topItem += m_window->Refresh().addedFront;
        }
    } catch (const CDaoException& e) {
        Trace("DAO Exception: '%s'\n", qUtf8Printable(e.m_strDescription));
        // Without a window the branch at the end empties the list, so a failed read leaves no rows
        // of an earlier fill behind.
        m_window.reset();
    }
    m_windowStation = station;
    m_windowPath = path;
    if (m_window) {
        // The whole window again: the columns or their time format may be new.
        CHistoryWindow::Change all;
        all.replaced = true;
        ShowWindowChange(all);
        // The rows must be in the list by now, since the columns are fitted to their texts and the
        // scrolling needs the item to exist.
        m_columns.Fit();
        m_list.ScrollItemToTop(atTop ? 0 : topItem);
        RestoreKeys();
        Count();
    } else {
        m_columns.ClearRows();
        m_list.EndWindow();
    }
    m_sliding = false;
}

void CStationHistoryPane::OnWindowScrolled(std::int64_t top)
{
    if (!m_window || m_sliding)
        return;
    m_sliding = true;
    CHistoryWindow::Change change;
    try {
        change = m_window->Show(top, m_list.ShownRows());
    } catch (const CDaoException& e) {
        // The rows held stay, and the list with them.
        Trace("DAO Exception: '%s'\n", qUtf8Printable(e.m_strDescription));
    }
    if (change.Any()) {
        ShowWindowChange(change);
        const auto held = std::int64_t(m_window->Rows().size());
        // The top may lie outside the rows held: with 2000 rows from 1000 on, top 5000 gives 4000
        // and is cut to item 1999. The inner max keeps the upper bound at 0 for an empty window,
        // as clamp needs bounds in order.
        m_list.ScrollItemToTop(
            int(std::clamp<std::int64_t>(top - m_window->First(), 0, std::max<std::int64_t>(0, held - 1))));
        RestoreKeys();
        // One page a turn, so that no turn of the event loop waits long.
        m_slideTimer.start();
    }
    m_sliding = false;
}

void CStationHistoryPane::ShowWindowChange(const CHistoryWindow::Change& change)
{
    // These are the rows after the change, while the list still has those before it. Dropping
    // first and adding afterwards makes item numbers and row indexes agree when cells are written.
    const std::deque<HistoryRow>& rows = m_window->Rows();
    const ColumnSet& columns = m_doc.Settings().m_columns[1];
    const QString& station = m_windowStation;
    if (change.replaced) {
        m_columns.ClearRows();
        const CListCtrlEx::FillGuard fill(m_list);
        for (const HistoryRow& row : rows)
            m_columns.AppendRow(
                station, row.obsTime, row.airTemp, row.windDirId, row.windSpeed, row.windGust, columns);
    } else {
        if (change.droppedFront > 0)
            m_columns.DeleteRows(0, change.droppedFront);
        // The count is taken after the front rows have gone: 2000 items left and 500 to drop
        // deletes from item 1500.
        if (change.droppedBack > 0)
            m_columns.DeleteRows(m_list.GetItemCount() - change.droppedBack, change.droppedBack);
        if (change.addedFront > 0) {
            // WriteRow fills rows that exist already, so the empty ones are inserted before it.
            m_columns.InsertRows(change.addedFront);
            const CListCtrlEx::FillGuard fill(m_list);
            for (int item = 0; item < change.addedFront; ++item) {
                const HistoryRow& row = rows[std::size_t(item)];
                m_columns.WriteRow(item, station, row.obsTime, row.airTemp, row.windDirId, row.windSpeed,
                    row.windGust, columns);
            }
        }
        if (change.addedBack > 0) {
            const CListCtrlEx::FillGuard fill(m_list);
            // The new rows are the last ones of the window: 500 added to make 2000 are rows 1500
            // to 1999.
            for (std::size_t item = rows.size() - std::size_t(change.addedBack); item < rows.size(); ++item) {
                const HistoryRow& row = rows[item];
                m_columns.AppendRow(
                    station, row.obsTime, row.airTemp, row.windDirId, row.windSpeed, row.windGust, columns);
            }
        }
    }
    // Each fill guard has ended with its block, so the list has its new rows before it learns
    // their place in the history.
    m_list.ShowWindow(m_window->First(), m_window->Extent());
}

// Keys outlast the item numbers: once 500 rows are dropped in front, item 700 is item 200. Nothing
// is kept during a slide, because removing rows changes the selection by itself and would replace
// the user's choice.
void CStationHistoryPane::KeepKeys()
{
    if (!m_window || m_sliding)
        return;
    const std::deque<HistoryRow>& rows = m_window->Rows();
    const auto key = [&rows](int item) {
        return item >= 0 && std::size_t(item) < rows.size() ? std::optional(rows[std::size_t(item)].key)
                                                            : std::nullopt;
    };
    QString label;
    m_selectedKey = key(ChosenItem(m_list, label));
    const QModelIndex current = m_list.currentIndex();
    m_currentKey = key(current.isValid() ? current.row() : -1);
    m_currentColumn = current.isValid() ? current.column() : 0;
}

// Callers still have m_sliding set; otherwise moving the current row would run KeepKeys and
// overwrite the selected key before it is restored. A key whose row is not held stays remembered
// for a later step.
void CStationHistoryPane::RestoreKeys()
{
    QItemSelectionModel* selection = m_list.selectionModel();
    const QAbstractItemModel* model = m_list.model();
    if (m_currentKey) {
        const int item = m_window->Find(*m_currentKey);
        if (item >= 0 && m_list.currentIndex().row() != item)
            selection->setCurrentIndex(model->index(item, m_currentColumn), QItemSelectionModel::NoUpdate);
    }
    if (m_selectedKey) {
        const int item = m_window->Find(*m_selectedKey);
        if (item >= 0 && !selection->isRowSelected(item))
            selection->select(
                model->index(item, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
}

void CStationHistoryPane::Count()
{
    if (!m_counter)
        m_counter = std::make_unique<CHistoryCounter>(
            &m_receiver, [this](std::uint64_t ticket, std::int64_t count) { OnCounted(ticket, count); });
    // The new ticket replaces the last, which makes OnCounted ignore a count asked for by an
    // earlier fill.
    m_countTicket = m_counter->Request(m_windowPath, m_windowStation);
}

void CStationHistoryPane::OnCounted(std::uint64_t ticket, std::int64_t count)
{
    if (ticket != m_countTicket || !m_window)
        return;
    // A negative count means failure; the window then keeps the extent it had.
    if (count < 0) {
        Trace("DAO Exception: '%s'\n", "the station's readings could not be counted");
        return;
    }
    m_window->SetCount(count);
    m_list.ShowWindow(m_window->First(), m_window->Extent());
}
