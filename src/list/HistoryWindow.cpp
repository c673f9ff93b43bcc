/*
 * Holds a bounded run of consecutive history rows and moves it through the history by key. Show
 * picks between sliding a page at either end and jumping to a fresh page, and Refresh slides
 * towards the newest reading until a page comes back short. m_first may be a guess after a jump;
 * PlaceEnds corrects it when the window meets an end, and so runs after each change of rows, ends
 * or count.
 */
#include "HistoryWindow.h"

#include <algorithm>
#include <vector>

// At least two pages are held, so that a slide leaves a page of the old rows in place. m_capacity
// uses m_pageRows, which the header declares, and so initialises, first.
CHistoryWindow::CHistoryWindow(CDaoDatabase& db, const QString& station, int pageRows, int pages)
    : m_pages(db, station)
    , m_pageRows(std::max(1, pageRows))
    , m_capacity(std::max(2, pages) * m_pageRows)
{ }

CHistoryWindow::Change CHistoryWindow::Start()
{
    std::vector<HistoryRow> page = m_pages.Older(std::nullopt, m_pageRows);
    // A page shorter than asked for means that the history has no more rows on that side; the
    // slides judge by the same test.
    m_atOldest = int(page.size()) < m_pageRows;
    m_atNewest = true;
    m_rows.assign(std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
    m_first = 0;
    PlaceEnds();
    Change change;
    change.replaced = true;
    return change;
}

CHistoryWindow::Change CHistoryWindow::Show(std::int64_t top, int shown)
{
    if (m_rows.empty())
        return {};
    const auto size = std::int64_t(m_rows.size());
    // With pages of 100 the margin is 50. A window of rows 200 to 499 showing 30 rows from 430 has
    // 500 - 460 = 40 rows to spare below, so it slides older.
    const std::int64_t margin = m_pageRows / 2;
    if (top < m_first - m_pageRows || top > m_first + size + m_pageRows)
        return Jump(top);
    if (!m_atOldest && m_first + size - (top + shown) < margin)
        return SlideOlder();
    if (!m_atNewest && top - m_first < margin)
        return SlideNewer();
    return {};
}

CHistoryWindow::Change CHistoryWindow::Refresh()
{
    if (m_rows.empty())
        return Start();
    Change change;
    if (!m_atNewest)
        return change;
    // With pages of 100 and 250 new rows the slides bring 100, 100 and 50, and the short one ends
    // the loop. After an exactly full last page one more slide reads nothing.
    for (;;) {
        const Change step = SlideNewer();
        change.addedFront += step.addedFront;
        change.droppedBack += step.droppedBack;
        if (step.addedFront < m_pageRows)
            break;
    }
    m_atNewest = true;
    if (m_count)
        *m_count += change.addedFront;
    return change;
}

void CHistoryWindow::SetCount(std::int64_t count)
{
    // A window between the ends moves down with its rows: when the count goes from 1000 to 1010, a
    // first row at 400 is now at 410. At an end PlaceEnds does the placing.
    if (m_count && !m_atNewest && !m_atOldest)
        m_first = std::max<std::int64_t>(0, m_first + count - *m_count);
    m_count = count;
    PlaceEnds();
}

std::int64_t CHistoryWindow::Extent() const
{
    const std::int64_t read = m_first + std::int64_t(m_rows.size());
    return m_count ? std::max(*m_count, read) : read;
}

int CHistoryWindow::Find(const HistoryKey& key) const
{
    const auto found = std::find_if(
        m_rows.begin(), m_rows.end(), [&key](const HistoryRow& row) { return row.key == key; });
    return found == m_rows.end() ? -1 : int(found - m_rows.begin());
}

CHistoryWindow::Change CHistoryWindow::Jump(std::int64_t top)
{
    // Half a page above top, so that a step back up needs no page at once.
    const std::int64_t start = std::max<std::int64_t>(0, top - m_pageRows / 2);
    std::vector<HistoryRow> page;
    m_atOldest = false;
    if (start == 0) {
        page = m_pages.Older(std::nullopt, m_pageRows);
    } else if (m_count && start + m_pageRows >= *m_count) {
        // With 1000 readings, pages of 100 and top 980, start is 930 and the page would overrun
        // the end. The oldest 100 rows are read instead, and PlaceEnds moves m_first to 900.
        page = m_pages.Oldest(m_pageRows);
        m_atOldest = true;
    } else if (m_count) {
        // Steady recording makes a row's time a good guess of its place, and a seek by time costs nothing.
        page = m_pages.FromFraction(
            double(start) / double(std::max<std::int64_t>(1, *m_count - 1)), m_pageRows);
    } else {
        page = m_pages.FromPosition(start, m_pageRows);
    }
    m_rows.assign(std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
    m_first = start;
    m_atNewest = start == 0;
    m_atOldest = m_atOldest || int(m_rows.size()) < m_pageRows;
    // Nothing at that place, so the window falls back to the newest page.
    if (m_rows.empty())
        return Start();
    PlaceEnds();
    Change change;
    change.replaced = true;
    return change;
}

CHistoryWindow::Change CHistoryWindow::SlideOlder()
{
    Change change;
    std::vector<HistoryRow> page = m_pages.Older(m_rows.back().key, m_pageRows);
    m_atOldest = int(page.size()) < m_pageRows;
    change.addedBack = int(page.size());
    m_rows.insert(m_rows.end(), std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
    const int excess = std::max(0, int(m_rows.size()) - m_capacity);
    if (excess > 0) {
        // Dropping rows from the front moves the first row's position down by as many, and the
        // window no longer reaches the newest reading.
        m_rows.erase(m_rows.begin(), m_rows.begin() + excess);
        m_first += excess;
        m_atNewest = false;
        change.droppedFront = excess;
    }
    PlaceEnds();
    return change;
}

CHistoryWindow::Change CHistoryWindow::SlideNewer()
{
    Change change;
    std::vector<HistoryRow> page = m_pages.Newer(m_rows.front().key, m_pageRows);
    m_atNewest = int(page.size()) < m_pageRows;
    change.addedFront = int(page.size());
    m_rows.insert(m_rows.begin(), std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
    // A guessed m_first can be smaller than the number of rows that really lay above, so it stops
    // at 0.
    m_first = std::max<std::int64_t>(0, m_first - change.addedFront);
    const int excess = std::max(0, int(m_rows.size()) - m_capacity);
    if (excess > 0) {
        m_rows.erase(m_rows.end() - excess, m_rows.end());
        m_atOldest = false;
        change.droppedBack = excess;
    }
    PlaceEnds();
    return change;
}

void CHistoryWindow::PlaceEnds()
{
    // Guessed places come right where the window meets an end of the history.
    if (m_atNewest)
        m_first = 0;
    else if (m_atOldest && m_count)
        m_first = std::max<std::int64_t>(0, *m_count - std::int64_t(m_rows.size()));
}
