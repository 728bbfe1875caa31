// Windows of the headless model: creation, destruction, the tree, texts, visibility, enabled
// state, places and z-order.
#include <algorithm>
#include <cstring>

#include "window_internal.h"
#include "winbase.h"

namespace plat::win {

// One model serves the whole process and is made on first use. Every function here takes its lock
// before touching it. The lock is recursive, so a function that holds it may call another that
// takes it again.
Model& M() {
  static Model* model = new Model;  // never destroyed: background threads may outlive main
  return *model;
}

namespace {


// Takes the window out of its parent's z-order list, or out of topLevel when it has no parent. The
// record stays in the table, so the caller erases it afterwards. The lock must be held and the
// parent must still be in the table.
void Unlink(Window* w) {
  Model& m = M();
  std::vector<HWND>& list = w->parent ? m.Find(w->parent)->children : m.topLevel;
  list.erase(std::remove(list.begin(), list.end(), w->handle), list.end());
}

// Collects the window and its descendants, parents first (the order WM_DESTROY goes out).
void Collect(Window* w, std::vector<Window*>& out) {
  out.push_back(w);
  // Depth first, so a child's own children come before its next sibling: for A with children B
  // (which has child D) and C, the order is A, B, D, C.
  for (HWND c : w->children) Collect(M().Find(c), out);
}

}  // namespace

// Builds the record, picks its handle and links it into the tree, with the caller holding the
// lock. A null class name or text becomes an empty string, and a null parent makes a top-level
// window.
HWND CreateChildLocked(Window* parent, const char* className, int id, const char* text,
                       DWORD style, DWORD exStyle, RECT rect, HINSTANCE instance) {
  Model& m = M();
  auto w = std::make_unique<Window>();
  w->className = className ? className : "";
  w->id = id;
  w->text = text ? text : "";
  w->style = style;
  w->exStyle = exStyle;
  w->rect = rect;
  w->parent = parent ? parent->handle : nullptr;
  w->instance = instance;
  w->threadId = GetCurrentThreadId();
  // Only a list view that has a parent gets a row store, and the class name is compared without
  // regard to case.
  if (parent && strcasecmp(w->className.c_str(), WC_LISTVIEWA) == 0) {
    // The list view keeps its rows in the list-view facility; its handle there is the
    // window's handle here, so ListView_* calls on GetDlgItem's answer reach it.
    w->listView = true;
    w->handle = plat::CreateListView(parent->handle, id);
  }
  // Every other window, and a list view whose creation gave back null, takes a fresh handle from
  // the model's counter.
  if (!w->handle) w->handle = static_cast<HWND>(m.NewHandle());
  HWND h = w->handle;
  // New children go to the bottom of their parent's z-order: the first dialog item stays on
  // top, as Windows orders a dialog's items.
  if (parent) {
    parent->children.push_back(h);
  } else {
    // A new top-level window goes to the front of topLevel, above those made before it.
    m.topLevel.insert(m.topLevel.begin(), h);
  }
  // From here the table owns the record, and the handle reaches it through Find only while it
  // stays in the table.
  m.windows[h] = std::move(w);
  // Bumps the generation so that readers of WindowModelGeneration see that the tree changed.
  m.Changed();
  return h;
}

}  // namespace plat::win

using namespace plat::win;

// Returns null when a parent handle is given but is not in the table.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID) {
  HWND h;
  {
    Guard g(M().lock);
    Window* p = nullptr;
    if (parent) {
      p = M().Find(parent);
      if (!p) return nullptr;
    }
    // A window without a parent cannot be a child, so WS_CHILD is dropped.
    if (!p) style &= ~WS_CHILD;
    // Negative sizes clamp to zero: x 10 with width -5 gives left 10 and right 10.
    RECT r{x, y, x + std::max(width, 0), y + std::max(height, 0)};
    // For a child, the menu argument carries its control id; a top-level window gets id 0.
    int id = p ? static_cast<int>(reinterpret_cast<intptr_t>(menu)) : 0;
    h = CreateChildLocked(p, className, id, windowName, style, exStyle, r, instance);
  }
  return h;
}

// Works in three steps. First, under the lock, it records every window of the subtree with its
// procedures. Then it sends WM_DESTROY with the lock released, so handlers can call back into the
// model. Last, it takes the lock again to unlink and erase what is left.
BOOL DestroyWindow(HWND hwnd) {
  std::vector<std::pair<HWND, std::pair<WNDPROC, DLGPROC>>> notify;
  {
    Guard g(M().lock);
    Window* w = M().Find(hwnd);
    if (!w) return FALSE;
    std::vector<Window*> all;
    Collect(w, all);
    for (Window* x : all) notify.push_back({x->handle, {x->proc, x->dlgProc}});
  }
  // WM_DESTROY reaches the window first, then its children, while they all still exist.
  for (auto& [h, procs] : notify) {
    // A dialog procedure comes before a window procedure, and a window with neither gets no
    // WM_DESTROY.
    if (procs.second) procs.second(h, WM_DESTROY, 0, 0);
    else if (procs.first) procs.first(h, WM_DESTROY, 0, 0);
  }
  Guard g(M().lock);
  Window* w = M().Find(hwnd);
  if (!w) return TRUE;  // destroyed by its own WM_DESTROY handler
  std::vector<Window*> all;
  // The subtree is collected again because a handler may have created or destroyed children in the
  // meantime.
  Collect(w, all);
  // Only the root leaves its parent's list; each descendant's list goes away with its own record.
  Unlink(w);
  for (Window* x : all) {
    // A list view's rows live in the list-view facility and are released there.
    if (x->listView) plat::DestroyListView(x->handle);
    // A picture the static loaded from its template goes with it; one set through STM_SETIMAGE is
    // left for its giver.
    if (x->ownsImage) M().bitmaps.erase(x->image);
    M().windows.erase(x->handle);
  }
  M().Changed();
  return TRUE;
}

BOOL IsWindow(HWND hwnd) {
  Guard g(M().lock);
  return M().Find(hwnd) != nullptr;
}

// A window is visible only if it and every ancestor up to a top-level window carry WS_VISIBLE. A
// chain that reaches a parent missing from the table counts as hidden.
BOOL IsWindowVisible(HWND hwnd) {
  Guard g(M().lock);
  for (Window* w = M().Find(hwnd); w; w = M().Find(w->parent)) {
    if (!(w->style & WS_VISIBLE)) return FALSE;
    if (!w->parent) return TRUE;
  }
  return FALSE;
}

// Reads the window's own flag only, unlike IsWindowVisible, which walks the ancestors.
BOOL IsWindowEnabled(HWND hwnd) {
  Guard g(M().lock);
  Window* w = M().Find(hwnd);
  return w && !(w->style & WS_DISABLED);
}

// Returns whether the window was disabled before the call, not whether the call succeeded; an
// unknown handle also gives FALSE.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
  Guard g(M().lock);
  Window* w = M().Find(hwnd);
  if (!w) return FALSE;
  BOOL wasDisabled = (w->style & WS_DISABLED) != 0;
  if (enable) w->style &= ~WS_DISABLED;
  else w->style |= WS_DISABLED;
  M().Changed();
  return wasDisabled;
}

// Returns whether the window was visible before. The minimize commands set WS_MINIMIZE, and all of
// them except SW_FORCEMINIMIZE also show the window. Every command other than SW_HIDE and the
// minimize ones clears WS_MINIMIZE and shows the window. SW_HIDE leaves WS_MINIMIZE as it was.
BOOL ShowWindow(HWND hwnd, int cmd) {
  Guard g(M().lock);
  Window* w = M().Find(hwnd);
  if (!w) return FALSE;
  BOOL wasVisible = (w->style & WS_VISIBLE) != 0;
  switch (cmd) {
    case SW_HIDE: w->style &= ~WS_VISIBLE; break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
    case SW_FORCEMINIMIZE:
      w->style |= WS_MINIMIZE;
      if (cmd != SW_FORCEMINIMIZE) w->style |= WS_VISIBLE;
      break;
    default:
      w->style &= ~WS_MINIMIZE;
      w->style |= WS_VISIBLE;
      break;
  }
  M().Changed();
  return wasVisible;
}

HWND GetParent(HWND hwnd) {
  Guard g(M().lock);
  Window* w = M().Find(hwnd);
  return w ? w->parent : nullptr;
}

// Searches direct children only, in z-order, and returns the first one with the id. Gives null for
// an unknown dialog or when no child matches.
HWND GetDlgItem(HWND dialog, int id) {
  Guard g(M().lock);
  Window* d = M().Find(dialog);
  if (!d) return nullptr;
  for (HWND c : d->children) {
    if (M().Find(c)->id == id) return c;
  }
  return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
  Guard g(M().lock);
  Window* w = M().Find(hwnd);
  return w ? w->id : 0;
}

BOOL SetWindowTextA(HWND hwnd, LPCSTR text) {
  {
    Guard g(M().lock);
    Window* w = M().Find(hwnd);
    if (!w) return FALSE;
    // A window without a procedure stores the text directly, with null stored as empty. Otherwise
    // the lock is released before the message, so the procedure can call back into the model.
    if (!w->proc) {
      w->text = text ? text : "";
      M().Changed();
      return TRUE;
    }
  }
  // A window with a procedure of its own (a subclassed one) gets the text as WM_SETTEXT, as on
  // Windows, on the calling thread; its procedure passes it on to DefWindowProcA to keep it.
  SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : ""));
  // TRUE whatever the procedure returned.
  return TRUE;
}

// Copies at most max-1 bytes and ends them with a zero: text "Hello" with max 4 gives "Hel" and
// returns 3.
int GetWindowTextA(HWND hwnd, LPSTR buf, int max) {
  if (!buf || max <= 0) return 0;
  Guard g(M().lock);
  Window* w = M().Find(hwnd);
  if (!w) {
    buf[0] = 0;
    return 0;
  }
  size_t n = std::min(w->text.size(), static_cast<size_t>(max - 1));
  memcpy(buf, w->text.data(), n);
  buf[n] = 0;
  return static_cast<int>(n);
}

// Byte length of the stored text, without the terminator.
int GetWindowTextLengthA(HWND hwnd) {
  Guard g(M().lock);
  Window* w = M().Find(hwnd);
  return w ? static_cast<int>(w->text.size()) : 0;
}

// An id that names no item gives a null handle, and SetWindowTextA then returns FALSE.
BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
  Guard g(M().lock);
  return SetWindowTextA(GetDlgItem(dialog, id), text);
}

// The client area is the whole window rectangle moved to the origin; no frame or border is taken
// off.
BOOL GetClientRect(HWND hwnd, LPRECT rect) {
  Guard g(M().lock);
  Window* w = M().Find(hwnd);
  if (!w || !rect) return FALSE;
  *rect = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
  return TRUE;
}

namespace {
// Screen position of the window's client origin.
bool Origin(HWND hwnd, POINT* p) {
  p->x = p->y = 0;
  // Adds up the left and top of the window and each ancestor: a child at (10,20) inside a
  // top-level window at (100,50) has origin (110,70). Fails when a parent along the chain is
  // missing.
  for (Window* w = M().Find(hwnd); w; w = M().Find(w->parent)) {
    p->x += w->rect.left;
    p->y += w->rect.top;
    if (!w->parent) return true;
  }
  return false;
}
}  // namespace

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
  Guard g(M().lock);
  Window* w = M().Find(hwnd);
  POINT o;
  if (!w || !rect || !Origin(hwnd, &o)) return FALSE;
  *rect = RECT{o.x, o.y, o.x + w->rect.right - w->rect.left, o.y + w->rect.bottom - w->rect.top};
  return TRUE;
}

// Subtracts the screen origin that ClientToScreen adds, so each undoes the other.
BOOL ScreenToClient(HWND hwnd, LPPOINT point) {
  Guard g(M().lock);
  POINT o;
  if (!point || !Origin(hwnd, &o)) return FALSE;
  point->x -= o.x;
  point->y -= o.y;
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, LPPOINT point) {
  Guard g(M().lock);
  POINT o;
  if (!point || !Origin(hwnd, &o)) return FALSE;
  point->x += o.x;
  point->y += o.y;
  return TRUE;
}

// Applies the move, then the size, then the z-order, then show or hide, each skipped by its flag.
// A move keeps the current size, and a size starts from the new left and top. Moving to (5,5) and
// sizing to 30x40 in one call gives {5,5,35,45}.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  Guard g(M().lock);
  Model& m = M();
  Window* w = m.Find(hwnd);
  if (!w) return FALSE;
  if (!(flags & SWP_NOMOVE)) {
    LONG width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
    w->rect = RECT{x, y, x + width, y + height};
  }
  if (!(flags & SWP_NOSIZE)) {
    w->rect.right = w->rect.left + std::max(cx, 0);
    w->rect.bottom = w->rect.top + std::max(cy, 0);
  }
  if (!(flags & SWP_NOZORDER)) {
    std::vector<HWND>& list = w->parent ? m.Find(w->parent)->children : m.topLevel;
    // Putting a window after itself leaves the order as it is.
    if (insertAfter != hwnd) {
      list.erase(std::remove(list.begin(), list.end(), hwnd), list.end());
      // Both topmost forms only bring the window to the front: the list has no separate topmost
      // band.
      if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
        list.insert(list.begin(), hwnd);
      } else if (insertAfter == HWND_BOTTOM) {
        list.push_back(hwnd);
      } else {
        auto it = std::find(list.begin(), list.end(), insertAfter);
        // An insertAfter that is not in the list puts the window at the bottom.
        list.insert(it == list.end() ? list.end() : it + 1, hwnd);
      }
    }
  }
  if (flags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
  if (flags & SWP_HIDEWINDOW) w->style &= ~WS_VISIBLE;
  m.Changed();
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Only counts the calls per window, and GetWindowTree reports the count.
BOOL InvalidateRect(HWND hwnd, LPCRECT, BOOL) {
  Guard g(M().lock);
  Window* w = M().Find(hwnd);
  if (!w) return FALSE;
  ++w->invalidations;
  M().Changed();
  return TRUE;
}

// Nothing is painted in the model, so this reports only whether the window exists.
BOOL UpdateWindow(HWND hwnd) { return IsWindow(hwnd); }

// Handles user data, the id and the procedure. Any other index returns 0 and changes nothing.
// Setting GWLP_WNDPROC is what routes SetWindowTextA and SendMessageA to the new procedure. This
// setter does not bump the generation.
LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
  Guard g(M().lock);
  Window* w = M().Find(hwnd);
  if (!w) return 0;
  LONG_PTR old = 0;
  switch (index) {
    case GWLP_USERDATA: old = w->userData; w->userData = value; break;
    case GWLP_ID: old = w->id; w->id = static_cast<int>(value); break;
    case GWLP_WNDPROC:
      old = reinterpret_cast<LONG_PTR>(w->proc);
      w->proc = reinterpret_cast<WNDPROC>(value);
      break;
    default: break;
  }
  return old;
}

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) {
  Guard g(M().lock);
  Window* w = M().Find(hwnd);
  if (!w) return 0;
  switch (index) {
    case GWLP_USERDATA: return w->userData;
    case GWLP_ID: return w->id;
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    default: return 0;
  }
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam) {
  if (!proc) return FALSE;
  std::vector<HWND> list;
  {
    Guard g(M().lock);
    list = M().topLevel;
  }
  // The callback runs outside the lock on a snapshot: it may create or destroy windows.
  for (HWND h : list) {
    // A window destroyed by an earlier callback is skipped, and one created during the walk is not
    // visited.
    if (!IsWindow(h)) continue;
    if (!proc(h, lParam)) break;
  }
  return TRUE;
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
  if (!proc) return FALSE;
  std::vector<HWND> list;
  {
    Guard g(M().lock);
    Window* p = M().Find(parent);
    if (!p) return FALSE;
    std::vector<Window*> all;
    Collect(p, all);
    // Entry 0 of the collected list is the parent itself, so all descendants are visited, parents
    // before their children.
    for (size_t i = 1; i < all.size(); ++i) list.push_back(all[i]->handle);
  }
  for (HWND h : list) {
    if (!IsWindow(h)) continue;
    if (!proc(h, lParam)) break;
  }
  return TRUE;
}

namespace plat {

// Lets other facilities hold the model's lock across several calls.
std::recursive_mutex& WindowLock() { return M().lock; }

// Comparing two readings tells a caller whether the model changed between them, not what changed.
unsigned long WindowModelGeneration() {
  Guard g(M().lock);
  return M().generation;
}

}  // namespace plat
