#pragma once

// Resource and command ids. The numbers are the program's own and appear in dialogs, menus and
// message routing; keep them as they are.

// Templates and pictures
inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDR_MAINFRAME = 128;

// Start-up failures
inline constexpr int IDS_SOCKETS_INIT_FAILED = 104;
inline constexpr int IDP_OLE_INIT_FAILED = 129;

// Framework strings
inline constexpr int AFX_IDS_APP_TITLE = 57344;
inline constexpr int AFX_IDS_IDLEMESSAGE = 57345;

// Controls
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDC_STATIC = -1;
