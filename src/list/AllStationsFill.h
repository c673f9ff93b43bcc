#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include <QString>

#include "core/DateTime.h"

class CListColumns;
class CListCtrlEx;
class CObservationsRS;
class CWindDoc;
class QObject;

// The all-stations list's rows, in the order the user chose: the first at once, the rest in turns of the
// event loop, with the selected row and the current one kept by their station across a refill.
class CAllStationsFill {
public:
    // Rows added at once when the list is filled, and at each later turn of the event loop.
    static constexpr int FirstRows = 2000;
    static constexpr int RowsPerTurn = 20000;

    // The turns run in context's thread; ended runs once the fill is complete as far as it goes.
    CAllStationsFill(CWindDoc& document, CListCtrlEx& list, CListColumns& columns, QObject& context,
        std::function<void()> ended);
    ~CAllStationsFill();

    // Reads the rows and shows the first.
    void Start();
    // Drops the rows still to come.
    void Stop();
    // The selected row and the current one, by their station, for the refill to put back.
    void Keep();
    // Keeps no rows for the next fill.
    void Forget();
    // The kept rows that did not come back.
    void EndKept();

private:
    // What a refill keeps: the selected row and the current one, by their station.
    struct KeptRows {
        QString selected;
        QString current;
        int currentRow = -1;
        int currentColumn = 0;
        bool selectedFound = false;
        bool currentFound = false;
    };
    // A row as read, so that rows can be sorted before they are shown.
    struct LatestRow {
        QString station;
        DateTime time;
        float airTemp;
        int windDirId;
        float windSpeed;
        float windGust;
    };
    LatestRow ReadLatestRow(const CObservationsRS& rs) const;
    // In the order of the sorted column: numbers by value, the time by time, the direction clockwise from
    // north, the station in the choice list's order; rows without a value last in either direction, and rows
    // alike in the order of their stations, then as read.
    void SortRows(std::vector<LatestRow>& rows) const;
    void AddRows(int count);
    // Puts the kept rows back among the rows from first on; a row still to come is looked for then.
    void RestoreRows(int first);

    CWindDoc& m_doc;
    CListCtrlEx& m_list;
    CListColumns& m_columns;
    QObject& m_context;
    std::function<void()> m_ended;
    std::unique_ptr<CObservationsRS> m_pending; // the rows still to come
    // Those of a sorted fill, read at once, from m_sortedNext on.
    std::vector<LatestRow> m_sorted;
    std::size_t m_sortedNext = 0;
    KeptRows m_kept;
    bool m_keeping = false;
};
