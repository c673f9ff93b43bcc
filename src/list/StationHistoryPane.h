#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include <QString>
#include <QTimer>

#include "db/HistoryPages.h"
#include "list/HistoryWindow.h"

class CHistoryCounter;
class CListColumns;
class CListCtrlEx;
class CWindDoc;
class QObject;

// One station's history in the readings list, newest first. The list holds only a few pages around the
// rows shown, read as the user moves through it, so that years of it cost no more to show than a day; its
// scroll bar spans the whole history all the same, once a worker has counted it. The selected and the
// current row are kept by their key while the window moves.
class CStationHistoryPane {
public:
    // Rows read at once: many screens, in a few milliseconds, and the pages of them held around those shown.
    static constexpr int PageRows = 500;
    static constexpr int WindowPages = 4;

    // The count comes back in receiver's thread.
    CStationHistoryPane(CWindDoc& document, CListCtrlEx& list, CListColumns& columns, QObject& receiver);
    ~CStationHistoryPane();

    // The station's history in a window of its own, or the window kept with the rows recorded since.
    void Fill(const QString& station);
    // The list shows no history.
    void Close();
    // The window's next step waits for the next fill.
    void Pause() { m_slideTimer.stop(); }

private:
    // Moves the window towards holding the rows from top down, a step now and the next in a later turn.
    void OnWindowScrolled(std::int64_t top);
    // The list's rows as the window's after change, with the window's place in the history.
    void ShowWindowChange(const CHistoryWindow::Change& change);
    void KeepKeys();
    void RestoreKeys();
    void Count();
    void OnCounted(std::uint64_t ticket, std::int64_t count);

    CWindDoc& m_doc;
    CListCtrlEx& m_list;
    CListColumns& m_columns;
    QObject& m_receiver;
    // The rows, the file and the station they come from, and their count under way.
    std::unique_ptr<CHistoryWindow> m_window;
    QString m_windowPath;
    QString m_windowStation;
    std::unique_ptr<CHistoryCounter> m_counter;
    std::uint64_t m_countTicket = 0;
    QTimer m_slideTimer; // the window's next step
    bool m_sliding = false;
    std::optional<HistoryKey> m_selectedKey;
    std::optional<HistoryKey> m_currentKey;
    int m_currentColumn = 0;
};
