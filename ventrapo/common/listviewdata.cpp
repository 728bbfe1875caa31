// Filling a list view of a dialog from one line of comma- or blank-separated fields.
#include "listviewdata.h"

#include <stdlib.h>
#include <string.h>

#include "gettoken.h"
#include "memtrack.h"
#include "trimtext.h"

int32_t g_ListViewWidths[LISTVIEW_WIDTHS];

namespace {

// Applies one field, the i-th non-empty one of the line, according to the mode; `row` is the row
// that modes 1 and 2 write into.
void FillField(HWND lv, int mode, int i, int row, char* field) {
  switch (mode) {
    case 0: {
      LVCOLUMNA col;
      memset(&col, 0, sizeof col);
      col.mask = LVCF_FMT | LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
      col.fmt = field[0] == '0' ? LVCFMT_LEFT : LVCFMT_RIGHT;
      // A field trimmed down to nothing has no first character to drop.
      col.pszText = field[0] != 0 ? field + 1 : field;
      col.cx = 100;
      col.iSubItem = i;
      ListView_InsertColumn(lv, i, &col);
      break;
    }
    case 1:
    case 2: {
      // The first field creates the row and keeps its index in lParam; every later field fills
      // column i of that same row.
      if (i == 0) {
        LVITEMA item;
        memset(&item, 0, sizeof item);
        item.mask = LVIF_TEXT | LVIF_PARAM;
        item.iItem = row;
        item.pszText = field;
        item.lParam = row;
        ListView_InsertItem(lv, &item);
      } else {
        ListView_SetItemText(lv, row, i, field);
      }
      // Mode 1 fits each column to its text after every field; mode 2 takes the widths stored by
      // mode 3, which are 0 when mode 0 has run since.
      if (mode == 1) {
        ListView_SetColumnWidth(lv, i, LVSCW_AUTOSIZE);
      } else if (i < LISTVIEW_WIDTHS) {
        ListView_SetColumnWidth(lv, i, g_ListViewWidths[i]);
      }
      break;
    }
    case 3:
      // Fields past the table are left out rather than written beyond it.
      if (i < LISTVIEW_WIDTHS) g_ListViewWidths[i] = atoi(field);
      break;
    default:
      break;
  }
}

}  // namespace

int SetListViewData(HWND dialog, int itemId, int mode, const char* line) {
  HWND lv = plat::FindListView(dialog, itemId);
  // Modes 0, 2 and 3 work on row 0; mode 1 writes one row past the current last.
  int row = 0;
  if (mode == 0) {
    // Deleting from the highest index down keeps the lower columns' indices in place while they
    // are deleted.
    for (int c = 20; c >= 0; c--) ListView_DeleteColumn(lv, c);
    memset(g_ListViewWidths, 0, sizeof g_ListViewWidths);
  } else if (mode == 1) {
    row = ListView_GetItemCount(lv);
  }

  const size_t len = strlen(line);
  // No token is longer than the whole line, so len + 1 bytes always hold one.
  char* token = (char*)MemAlloc(len + 1, "SetListViewData");
  char* field = (char*)MemAlloc(len + 1, "SetListViewData");
  if (token != nullptr && field != nullptr) {
    const char* rest = line;
    int i = 0;
    int delimiter;
    do {
      delimiter = GetToken(rest, token, " ,", &rest, '"');
      // An empty token does not advance i; the `continue` still tests the delimiter, so the loop
      // goes on.
      if (token[0] == 0) continue;
      TrimQuote(field, token);
      FillField(lv, mode, i, row, field);
      i++;
    } while (delimiter != 0);
  }
  if (token) MemFree(token, "SetListViewData");
  if (field) MemFree(field, "SetListViewData");

  if (mode == 0) {
    ListView_DeleteAllItems(lv);
    ListView_SetExtendedListViewStyleEx(lv, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES,
                                        LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
  }
  return 0;
}
