/*
 * Holds dialog layouts as constant tables and hands them out by reference, one function for each
 * dialog, beside a lookup from bitmap ids to resource paths. A template carries its own size,
 * caption and font and points at its item array through a span, which copies nothing. Arrays and
 * templates have static storage, so a returned reference and its span stay valid for the whole
 * run.
 */
#include "DialogTemplates.h"

#include "Resource.h"

namespace {
// The icon and both labels share IDC_STATIC (-1), so their id cannot tell them apart; only OK has
// an id of its own.
constexpr DialogItem kAboutItems[] = {
    { DialogItemKind::Icon, IDC_STATIC, nullptr, 11, 17, 20, 20 },
    { DialogItemKind::Label, IDC_STATIC, "Zephyrix Version 1.0", 40, 10, 119, 8 },
    { DialogItemKind::Label, IDC_STATIC, "Keeps a record of the wind.", 40, 25, 119, 8 },
    { DialogItemKind::DefPushButton, IDOK, "OK", 178, 7, 32, 14 },
};

// The span takes its length from the array, so an added item needs no count changed here.
constexpr DialogTemplate kAboutBox { IDD_ABOUTBOX, "About Zephyrix", 217, 55, "MS Sans Serif", 8,
    kAboutItems };

// The combo box runs from 128 to 248 in a form 148 high, as its 120 includes the dropped list. The
// time label starts at 69, where the caption ends (39 + 30).
constexpr DialogItem kWindListItems[] = {
    { DialogItemKind::ListView, IDC_READINGS, nullptr, 7, 29, 207, 93 },
    { DialogItemKind::PushButton, IDC_POLL, "Poll", 7, 7, 26, 15 },
    { DialogItemKind::Label, IDC_LAST_POLL_CAPTION, "Last Poll:", 39, 10, 30, 8 },
    { DialogItemKind::Label, IDC_POLL_TIME, "", 69, 10, 66, 8 },
    { DialogItemKind::Picture, IDC_POLL_PICTURE, nullptr, 202, 7, 12, 14 },
    { DialogItemKind::ComboBox, IDC_STATION_CHOICE, nullptr, 7, 128, 96, 120 },
};

constexpr DialogItem kPurgeItems[] = {
    { DialogItemKind::DefPushButton, IDOK, "OK", 129, 7, 50, 14 },
    { DialogItemKind::PushButton, IDCANCEL, "Cancel", 129, 24, 50, 14 },
    { DialogItemKind::Label, IDC_STATIC, "Remove all data before", 7, 12, 104, 8 },
    // A placeholder for the date picker that takes its place.
    { DialogItemKind::ComboBox, IDC_PURGE_DATE, nullptr, 7, 22, 104, 30 },
};

constexpr DialogTemplate kPurge { IDD_PURGE, "Purge Data", 186, 46, "MS Sans Serif", 8, kPurgeItems };

constexpr DialogItem kGraphFormItems[] = {
    { DialogItemKind::Frame, IDC_GRAPH_FRAME, nullptr, 7, 7, 172, 62 },
    // A placeholder for the day picker that takes its place.
    { DialogItemKind::ComboBox, IDC_GRAPH_DAY, nullptr, 7, 76, 118, 30 },
    { DialogItemKind::PushButton, IDC_SERIES, "&Series...", 135, 76, 44, 12 },
};

constexpr DialogTemplate kGraphForm { IDD_GRAPH_FORM, "", 186, 95, "MS Sans Serif", 8, kGraphFormItems };

// The headings stand at the x of the combo boxes below them (7, 120, 190, 252), so moving a column
// means changing both entries.
constexpr DialogItem kSeriesItems[] = {
    { DialogItemKind::Label, IDC_STATIC, "Station", 7, 7, 23, 8 },
    { DialogItemKind::Label, IDC_STATIC, "Reading", 120, 7, 28, 8 },
    { DialogItemKind::Label, IDC_STATIC, "Colour", 190, 7, 21, 8 },
    { DialogItemKind::Label, IDC_STATIC, "Style", 252, 7, 16, 8 },
    { DialogItemKind::ComboBox, IDC_SERIES_STATION, nullptr, 7, 17, 106, 80 },
    { DialogItemKind::ComboBox, IDC_SERIES_READING, nullptr, 120, 17, 63, 95 },
    { DialogItemKind::ComboBox, IDC_SERIES_COLOUR, nullptr, 190, 17, 55, 101 },
    { DialogItemKind::ComboBox, IDC_SERIES_STYLE, nullptr, 252, 17, 55, 90 },
    { DialogItemKind::ListView, IDC_SERIES_LIST, nullptr, 7, 40, 300, 83 },
    { DialogItemKind::DefPushButton, IDOK, "OK", 7, 133, 50, 14 },
    { DialogItemKind::PushButton, IDC_SERIES_ADD, "Add", 65, 133, 50, 14 },
    { DialogItemKind::PushButton, IDC_SERIES_DELETE, "Delete", 123, 133, 50, 14 },
    { DialogItemKind::PushButton, IDCANCEL, "Cancel", 257, 133, 50, 14 },
};

constexpr DialogTemplate kSeries { IDD_SERIES, "Graph Series", 314, 154, "MS Sans Serif", 8, kSeriesItems };

constexpr DialogTemplate kWindListForm { IDD_WINDLIST_FORM, "", 221, 148, "MS Sans Serif", 8, kWindListItems };
} // namespace

const DialogTemplate& AboutBoxTemplate()
{
    return kAboutBox;
}

const DialogTemplate& WindListFormTemplate()
{
    return kWindListForm;
}

const DialogTemplate& PurgeTemplate()
{
    return kPurge;
}

const DialogTemplate& GraphFormTemplate()
{
    return kGraphForm;
}

const DialogTemplate& SeriesTemplate()
{
    return kSeries;
}

// Bitmap and template ids overlap: 132 is both IDB_POLL_FLY2 and IDD_WINDLIST_FORM, so the number
// alone does not tell which is meant. An id not listed gives an empty string, not null.
const char* BitmapPath(int id)
{
    switch (id) {
    case IDB_POLL_IDLE:
        return ":/bitmaps/poll-idle.png";
    case IDB_POLL_FLY1:
        return ":/bitmaps/poll-fly1.png";
    case IDB_POLL_FLY2:
        return ":/bitmaps/poll-fly2.png";
    case IDB_MARKERS:
        return ":/bitmaps/markers.png";
    case IDB_ALARM:
        return ":/bitmaps/alarm.png";
    default:
        return "";
    }
}
