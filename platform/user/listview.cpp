// The list-view control of the headless window model.
#include "listview.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "winbase.h"

namespace {

// Holds a list view's parent window, its control id and its state; the handle is the address of
// this struct.
struct ListView {
  HWND parent;
  int id;
  plat::ListViewState state;
};

// One lock for every list view of the process: calls are short and come from the display
// thread and the page's thread, so one lock keeps the order of the two simple.
std::mutex g_lock;
std::map<HWND, std::unique_ptr<ListView>>& Views() {
  static std::map<HWND, std::unique_ptr<ListView>> views;
  return views;
}

// The caller must already hold g_lock; null is returned for an unknown handle.
ListView* Get(HWND lv) {
  auto it = Views().find(lv);
  return it == Views().end() ? nullptr : it->second.get();
}

}  // namespace

namespace plat {

// Creating twice with the same parent and id returns the existing handle rather than making a
// second view; the lookup is a linear scan.
HWND CreateListView(HWND parent, int id) {
  std::lock_guard<std::mutex> guard(g_lock);
  for (auto& [handle, view] : Views()) {
    if (view->parent == parent && view->id == id) return handle;
  }
  auto view = std::make_unique<ListView>();
  view->parent = parent;
  view->id = id;
  // The object's own address is its handle: unique while it lives.
  HWND handle = reinterpret_cast<HWND>(view.get());
  Views().emplace(handle, std::move(view));
  return handle;
}

// Uses the same lookup as CreateListView but never creates a view; returns null when there is no
// match.
HWND FindListView(HWND parent, int id) {
  std::lock_guard<std::mutex> guard(g_lock);
  for (auto& [handle, view] : Views()) {
    if (view->parent == parent && view->id == id) return handle;
  }
  return nullptr;
}

// Erasing the entry frees the view; an unknown handle is ignored.
void DestroyListView(HWND lv) {
  std::lock_guard<std::mutex> guard(g_lock);
  Views().erase(lv);
}

// Copies the whole state under the lock, so the caller's snapshot does not change with later
// calls.
bool GetListViewState(HWND lv, ListViewState* out) {
  std::lock_guard<std::mutex> guard(g_lock);
  ListView* view = Get(lv);
  if (view == nullptr) return false;
  *out = view->state;
  return true;
}

// Returns the text unchanged when it fits. Otherwise it returns the longest head, ending on a
// whole character, that fits with the ellipsis appended; if not even one character fits, the
// result is the ellipsis alone.
std::string ListViewCellText(const std::string& text, double room,
                             const std::function<double(const std::string&)>& width) {
  if (width(text) <= room) return text;
  static const std::string kEllipsis = "\x81\x63";  // "…" in code page 932
  // Longer and longer heads, a whole character at a time, while the head and "…" fit.
  size_t fits = 0;
  for (size_t end = 0; end < text.size();) {
    // A lead byte counts as two bytes only if a trail byte follows it; a lone lead byte at the end
    // is taken as one byte.
    const bool lead = IsDBCSLeadByteEx(932, static_cast<BYTE>(text[end])) && end + 1 < text.size();
    end += lead ? 2 : 1;
    if (width(text.substr(0, end) + kEllipsis) > room) break;
    fits = end;
  }
  return text.substr(0, fits) + kEllipsis;
}

}  // namespace plat

// Returns the index actually used; a column past the end is appended, so column 9 with 2 existing
// columns is inserted at 2.
int ListView_InsertColumn(HWND lv, int column, const LVCOLUMNA* col) {
  std::lock_guard<std::mutex> guard(g_lock);
  ListView* view = Get(lv);
  if (view == nullptr || col == nullptr || column < 0) return -1;
  auto& columns = view->state.columns;
  const size_t at = std::min((size_t)column, columns.size());
  plat::ListViewColumn c;
  if (col->mask & LVCF_FMT) c.format = col->fmt;
  if ((col->mask & LVCF_TEXT) && col->pszText != nullptr) c.title = col->pszText;
  if (col->mask & LVCF_WIDTH) c.width = col->cx;
  columns.insert(columns.begin() + (std::ptrdiff_t)at, c);
  // The rows' sub-items move with the columns; a row's own text stays its own.
  if (at > 0) {
    for (auto& row : view->state.rows) {
      if (row.texts.size() > at) row.texts.insert(row.texts.begin() + (std::ptrdiff_t)at, std::string());
    }
  }
  return (int)at;
}

BOOL ListView_DeleteColumn(HWND lv, int column) {
  std::lock_guard<std::mutex> guard(g_lock);
  ListView* view = Get(lv);
  if (view == nullptr || column < 0 || (size_t)column >= view->state.columns.size()) return FALSE;
  view->state.columns.erase(view->state.columns.begin() + column);
  for (auto& row : view->state.rows) {
    // Deleting column 0 keeps each item's own text, and rows whose texts do not reach the column
    // are left as they are.
    if (column > 0 && row.texts.size() > (size_t)column) row.texts.erase(row.texts.begin() + column);
  }
  return TRUE;
}

BOOL ListView_SetColumnWidth(HWND lv, int column, int cx) {
  std::lock_guard<std::mutex> guard(g_lock);
  ListView* view = Get(lv);
  if (view == nullptr || column < 0 || (size_t)column >= view->state.columns.size()) return FALSE;
  plat::ListViewColumn& c = view->state.columns[(size_t)column];
  // The autosize flags are only recorded, and the width is left unchanged, so
  // ListView_GetColumnWidth still reports the last explicit width.
  if (cx == LVSCW_AUTOSIZE || cx == LVSCW_AUTOSIZE_USEHEADER) {
    c.autoSize = cx;
  } else {
    c.width = cx;
    c.autoSize = 0;
  }
  return TRUE;
}

int ListView_GetColumnWidth(HWND lv, int column) {
  std::lock_guard<std::mutex> guard(g_lock);
  ListView* view = Get(lv);
  if (view == nullptr || column < 0 || (size_t)column >= view->state.columns.size()) return 0;
  return view->state.columns[(size_t)column].width;
}

int ListView_GetItemCount(HWND lv) {
  std::lock_guard<std::mutex> guard(g_lock);
  ListView* view = Get(lv);
  return view == nullptr ? 0 : (int)view->state.rows.size();
}

// Only whole items (iSubItem 0) can be inserted, and an index past the end appends the item.
int ListView_InsertItem(HWND lv, const LVITEMA* item) {
  std::lock_guard<std::mutex> guard(g_lock);
  ListView* view = Get(lv);
  if (view == nullptr || item == nullptr || item->iItem < 0 || item->iSubItem != 0) return -1;
  auto& rows = view->state.rows;
  const size_t at = std::min((size_t)item->iItem, rows.size());
  plat::ListViewRow row;
  // Reserves one text per column, and at least one for the item's own text even when there are no
  // columns.
  row.texts.resize(std::max<size_t>(1, view->state.columns.size()));
  if ((item->mask & LVIF_TEXT) && item->pszText != nullptr) row.texts[0] = item->pszText;
  if (item->mask & LVIF_PARAM) row.data = item->lParam;
  rows.insert(rows.begin() + (std::ptrdiff_t)at, std::move(row));
  return (int)at;
}

BOOL ListView_SetItemText(HWND lv, int item, int subItem, LPCSTR text) {
  std::lock_guard<std::mutex> guard(g_lock);
  ListView* view = Get(lv);
  if (view == nullptr || item < 0 || (size_t)item >= view->state.rows.size() || subItem < 0) return FALSE;
  // Sub-item 0 is always allowed; any other sub-item must name an existing column, and the row's
  // texts grow to reach it.
  if (subItem > 0 && (size_t)subItem >= view->state.columns.size()) return FALSE;
  auto& texts = view->state.rows[(size_t)item].texts;
  if (texts.size() <= (size_t)subItem) texts.resize((size_t)subItem + 1);
  texts[(size_t)subItem] = text != nullptr ? text : "";
  return TRUE;
}

BOOL ListView_DeleteAllItems(HWND lv) {
  std::lock_guard<std::mutex> guard(g_lock);
  ListView* view = Get(lv);
  if (view == nullptr) return FALSE;
  view->state.rows.clear();
  return TRUE;
}

DWORD ListView_SetExtendedListViewStyleEx(HWND lv, DWORD mask, DWORD style) {
  std::lock_guard<std::mutex> guard(g_lock);
  ListView* view = Get(lv);
  if (view == nullptr) return 0;
  const DWORD before = view->state.extendedStyle;
  if (mask == 0) mask = 0xFFFFFFFFu;  // as Windows: a mask of 0 means every style
  // Bits outside the mask keep their old value; for example, before 0x5, mask 0x4 and style 0 give
  // 0x1. The old style is returned.
  view->state.extendedStyle = (before & ~mask) | (style & mask);
  return before;
}

// An unknown handle returns 0, the same value as a view with no extended styles.
DWORD ListView_GetExtendedListViewStyle(HWND lv) {
  std::lock_guard<std::mutex> guard(g_lock);
  ListView* view = Get(lv);
  return view == nullptr ? 0 : view->state.extendedStyle;
}
