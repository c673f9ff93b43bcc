#pragma once

class CListColumns;
class CListCtrlEx;
class CWindDoc;

// The marks on the rows of the all-stations list: the pictures of the title-bar and compass stations, and
// each station's alarms and health as the document's marks have them. Other lists show none.
class CStationMarksView {
public:
    CStationMarksView(CWindDoc& document, CListCtrlEx& list, const CListColumns& columns);

    // The title-bar and compass pictures on their stations' rows.
    void MarkStations();
    // The document's marks of the stations on the rows, their rules in the unit shown.
    void ShowMarks();

private:
    CWindDoc& m_doc;
    CListCtrlEx& m_list;
    const CListColumns& m_columns;
};
