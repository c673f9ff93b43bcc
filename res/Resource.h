#pragma once

// Resource and command ids. The numbers are the program's own and appear in dialogs, menus and
// message routing; keep them as they are.

// Templates and pictures
inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDR_MAINFRAME = 128;
inline constexpr int IDD_WINDLIST_FORM = 132;
inline constexpr int IDD_GRAPH_FORM = 133;
inline constexpr int IDD_SERIES = 134;
inline constexpr int IDD_PURGE = 141;
inline constexpr int IDB_POLL_IDLE = 130;
inline constexpr int IDB_POLL_FLY1 = 131;
inline constexpr int IDB_POLL_FLY2 = 132;
inline constexpr int IDB_MARKERS = 140;
inline constexpr int IDB_ALARM = 142;

// Start-up failures
inline constexpr int IDS_SOCKETS_INIT_FAILED = 104;
inline constexpr int IDP_OLE_INIT_FAILED = 129;

// Framework strings
inline constexpr int AFX_IDS_APP_TITLE = 57344;
inline constexpr int AFX_IDS_IDLEMESSAGE = 57345;

// Commands of the application menu; multiples of 16, as the handler clears the low four bits
inline constexpr int IDM_ABOUTBOX = 32784;
inline constexpr int IDM_PURGE = 32800;
inline constexpr int IDM_OPTIONS = 32816;
inline constexpr int IDM_EXPORT = 32832;
inline constexpr int IDM_WINDROSE = 32848;

// Commands of the latest-readings list's menu
inline constexpr int ID_SHOW_IN_COMPASS = 104;
inline constexpr int ID_SHOW_IN_TITLE_BAR = 105;

// Strings of the views
inline constexpr int IDS_ALL_STATIONS = 61207;

// Controls
inline constexpr int IDC_READINGS = 1000;
inline constexpr int IDC_POLL = 1001;
inline constexpr int IDC_LAST_POLL_CAPTION = 1002;
inline constexpr int IDC_POLL_TIME = 1003;
inline constexpr int IDC_POLL_PICTURE = 1009;
inline constexpr int IDC_GRAPH_DAY = 1006;
inline constexpr int IDC_SERIES = 1007;
inline constexpr int IDC_GRAPH_FRAME = 1008;
inline constexpr int IDC_STATION_CHOICE = 1010;
inline constexpr int IDC_SERIES_STATION = 1012;
inline constexpr int IDC_SERIES_READING = 1013;
inline constexpr int IDC_SERIES_COLOUR = 1014;
inline constexpr int IDC_SERIES_STYLE = 1015;
inline constexpr int IDC_SERIES_LIST = 1016;
inline constexpr int IDC_SERIES_ADD = 1017;
inline constexpr int IDC_SERIES_DELETE = 1018;
inline constexpr int IDC_PURGE_DATE = 1019;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDC_STATIC = -1;
