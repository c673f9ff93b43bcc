#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include <QString>

#include "db/HistoryPages.h"

// The few pages of a station's history that a list holds, consecutive rows newest first, around the rows
// it shows. Moving through the history slides the window a page at a time: a page read on one side,
// one dropped on the other. It knows where its first row lies in the history (0 the newest reading) and
// how long the history is, counted elsewhere or, until then, as far as pages have gone.
class CHistoryWindow {
public:
    // What a move did to the rows: rows dropped and rows added at either end, or all of them replaced.
    struct Change {
        int droppedFront = 0;
        int droppedBack = 0;
        int addedFront = 0;
        int addedBack = 0;
        bool replaced = false;
        bool Any() const { return replaced || droppedFront || droppedBack || addedFront || addedBack; }
    };

    // Raises CDaoException, here and in every move.
    CHistoryWindow(CDaoDatabase& db, const QString& station, int pageRows, int pages);

    // The newest page.
    Change Start();
    // One step towards holding the rows from top (a history position) to shown rows below it, with half a
    // page to spare on either side: a page slid in, or a fresh page around top when it is further away.
    Change Show(std::int64_t top, int shown);
    // Rows recorded since the newest one held, above it, when the window starts at the newest reading.
    Change Refresh();
    // The station's number of readings; when it grew while the window lies further down, rows came in above.
    void SetCount(std::int64_t count);

    const std::deque<HistoryRow>& Rows() const { return m_rows; }
    std::int64_t First() const { return m_first; }
    // The history's length: the count, or until there is one, the rows read so far.
    std::int64_t Extent() const;
    bool CountKnown() const { return m_count.has_value(); }
    // The window index of the row with key, -1 when the window does not hold it.
    int Find(const HistoryKey& key) const;

private:
    Change Jump(std::int64_t top);
    Change SlideOlder();
    Change SlideNewer();
    // The rows of the newest end when the window reaches it, and of the oldest end likewise.
    void PlaceEnds();

    CHistoryPages m_pages;
    const int m_pageRows;
    const int m_capacity;
    std::deque<HistoryRow> m_rows;
    std::int64_t m_first = 0;
    std::optional<std::int64_t> m_count;
    bool m_atNewest = false;
    bool m_atOldest = false;
};
