// The list-view control of the headless window model: columns (format, title, width), rows
// with their sub-item texts and item data, the extended styles, and the width requests that a
// screen would turn into measured widths. Every call may come from any thread (one lock).
//
// The Win32 names below are functions here, where Windows has macros over SendMessage; they
// act on a list view made with plat::CreateListView and do nothing (or fail) for any other
// handle, as a message sent to a window that is gone would.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "wintypes.h"


#define LVCF_FMT 0x0001u
#define LVCF_WIDTH 0x0002u
#define LVCF_TEXT 0x0004u
#define LVCF_SUBITEM 0x0008u

#define LVCFMT_LEFT 0x0000
#define LVCFMT_RIGHT 0x0001
#define LVCFMT_CENTER 0x0002

#define LVIF_TEXT 0x0001u
#define LVIF_PARAM 0x0004u

#define LVS_EX_GRIDLINES 0x00000001u
#define LVS_EX_FULLROWSELECT 0x00000020u

#define LVSCW_AUTOSIZE (-1)
#define LVSCW_AUTOSIZE_USEHEADER (-2)

typedef struct tagLVCOLUMNA {
  UINT mask;
  int fmt;
  int cx;
  LPSTR pszText;
  int cchTextMax;
  int iSubItem;
} LVCOLUMNA, *LPLVCOLUMNA;

typedef struct tagLVITEMA {
  UINT mask;
  int iItem;
  int iSubItem;
  UINT state;
  UINT stateMask;
  LPSTR pszText;
  int cchTextMax;
  int iImage;
  LPARAM lParam;
} LVITEMA, *LPLVITEMA;

// Index of the new column (past the end: appended), or -1.
int ListView_InsertColumn(HWND lv, int column, const LVCOLUMNA* col);
BOOL ListView_DeleteColumn(HWND lv, int column);
// A width of LVSCW_AUTOSIZE or LVSCW_AUTOSIZE_USEHEADER is recorded as that request.
BOOL ListView_SetColumnWidth(HWND lv, int column, int cx);
int ListView_GetColumnWidth(HWND lv, int column);
int ListView_GetItemCount(HWND lv);
// Index of the new row (past the end: appended), or -1; text and item data as the mask says.
int ListView_InsertItem(HWND lv, const LVITEMA* item);
// Sub-item 0 is the row's text; a sub-item without a column is refused, as Windows does.
BOOL ListView_SetItemText(HWND lv, int item, int subItem, LPCSTR text);
BOOL ListView_DeleteAllItems(HWND lv);
// Sets the styles under `mask` to those of `style`; returns the styles before.
DWORD ListView_SetExtendedListViewStyleEx(HWND lv, DWORD mask, DWORD style);
DWORD ListView_GetExtendedListViewStyle(HWND lv);

namespace plat {

struct ListViewColumn {
  int format = LVCFMT_LEFT;
  std::string title;
  int width = 0;
  // 0, or the last LVSCW_AUTOSIZE / LVSCW_AUTOSIZE_USEHEADER request not yet replaced by a width.
  int autoSize = 0;
};

struct ListViewRow {
  std::vector<std::string> texts;  // one per sub-item, [0] the row's own text
  LPARAM data = 0;
};

struct ListViewState {
  std::vector<ListViewColumn> columns;
  std::vector<ListViewRow> rows;
  DWORD extendedStyle = 0;
};

// Makes the list view `id` of the window `parent` (or returns the one there already).
HWND CreateListView(HWND parent, int id);
// The list view `id` of `parent`, or null.
HWND FindListView(HWND parent, int id);
// Forgets a list view; later calls on its handle do nothing.
void DestroyListView(HWND lv);
// A copy of everything the list view holds; false for a handle that is no list view.
bool GetListViewState(HWND lv, ListViewState* out);

// What a report-view cell shows in `room` pixels, as the list view draws it: the whole text
// when it fits, else as many leading characters as fit followed by "…" (the ellipsis alone
// when not even one does). `width` measures an ANSI (code page 932) text in pixels; a
// double-byte character is kept whole.
std::string ListViewCellText(const std::string& text, double room,
                             const std::function<double(const std::string&)>& width);

}  // namespace plat
