// Resource and command identifiers of the web client's UI shell. The command ids are
// shared by the menus, the toolbar, the accelerator, the tray menu, the poll side and
// the Popup object.
#pragma once

#define IDR_MAINFRAME 128   // icon, menu, accelerators, toolbar bitmap, title string
#define IDR_TRAYPOPUP 101   // tray menu; also the tray icon's id
#define IDD_ABOUTBOX 100
#define IDD_PREFERENCES 202
#define IDB_ABOUT 217

#define IDC_SERVER 1000
#define IDC_LOCATION 1001
#define IDC_VERSION 1002
#define IDC_NOTICE 1003
#define IDC_ALLUSERS 1004
#define IDC_AUTOSTART 1006

#define ID_OPEN 0xE101
#define ID_CLOSE_WINDOW 0xE102
#define ID_HANDLE_NOTIFICATION 0xE103
#define ID_PREFERENCES 0x8006
#define ID_ABOUT 0xE140
#define ID_EXIT 0xE141
#define ID_REFRESH 0xE803

#define ID_NEXT_PANE 0xE150
#define ID_PREV_PANE 0xE151
#define ID_VIEW_TOOLBAR 0xE800
#define ID_VIEW_STATUS_BAR 0xE801

#define IDW_TOOLBAR 0xE800
#define IDW_STATUS_BAR 0xE801

#define IDT_IDLE 1001
