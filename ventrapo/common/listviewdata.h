// Filling a list view of a dialog from one line of comma- or blank-separated fields.
#pragma once

#include <stdint.h>

#include "listview.h"

#define LISTVIEW_WIDTHS 256

// Column widths stored by mode 3 and used by mode 2.
extern int32_t g_ListViewWidths[LISTVIEW_WIDTHS];

// mode 0: columns from the fields ("0" left-aligned, else right-aligned; the rest is the title);
// 1: append a row; 2: insert a row at the top with the stored widths; 3: store the widths.
int SetListViewData(HWND dialog, int itemId, int mode, const char* line);
