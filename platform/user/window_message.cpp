// Messages: procedures are called on the sending thread outside the model's lock; windows
// without a procedure answer with their class's own behaviour (statics' images, the
// animation control, default colours).
#include <cstring>

#include "window_internal.h"
#include "winbase.h"

namespace plat::win {
namespace {

// Stock objects and system-colour brushes are handed out as addresses of entries in these arrays;
// a handle is compared only by identity.
struct StockBrush {
  int index;
};
StockBrush g_stock[6] = {{0}, {1}, {2}, {3}, {4}, {5}};
StockBrush g_sysBrush[32];

}  // namespace

// Gives the frame an observer would see now. An end that is negative or past the clip means the
// last frame, a negative start means 0, and a start past the end is pulled back to it. While
// playing, frames advance at fps from animStart and wrap over the range. A repeat count n of zero
// or more ends on the last frame after n passes, and -1 repeats forever. At 10 fps over frames
// 2..5, 1500 ms in: played 15, span 4, frame 2+3 = 5.
int AnimationFrameLocked(const Window& w) {
  if (!w.animationOpen || w.animation.frames <= 0) return 0;
  int last = w.animTo < 0 || w.animTo >= w.animation.frames ? w.animation.frames - 1 : w.animTo;
  int first = w.animFrom < 0 ? 0 : w.animFrom;
  if (first > last) first = last;
  if (!w.animationPlaying || w.animation.fps <= 0) return first;
  const unsigned long long played =
      static_cast<unsigned long long>(GetTickCount() - w.animStart) * w.animation.fps / 1000;
  const unsigned long long span = static_cast<unsigned long long>(last - first + 1);
  if (w.animRepeat >= 0 && played >= span * static_cast<unsigned long long>(w.animRepeat)) {
    return last;
  }
  return first + static_cast<int>(played % span);
}

}  // namespace plat::win

using namespace plat::win;

// The model's class behaviour, applied under the lock for windows with no procedure and for
// messages a procedure passes on. Unknown windows and unhandled messages give 0.
LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Guard g(M().lock);
  Window* w = M().Find(hwnd);
  if (!w) return 0;
  switch (msg) {
    case WM_SETTEXT:
      w->text = lParam ? reinterpret_cast<const char*>(lParam) : "";
      M().Changed();
      return TRUE;
    case STM_SETIMAGE: {
      // Returns the previous bitmap; other image types get 0 and change nothing.
      if (wParam != IMAGE_BITMAP) return 0;
      HBITMAP old = w->image;
      SetStaticImageLocked(w, reinterpret_cast<HBITMAP>(lParam));
      w->ownsImage = false;
      return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETIMAGE:
      return wParam == IMAGE_BITMAP ? reinterpret_cast<LRESULT>(w->image) : 0;
    // Any open clip is closed first, and a null name only closes. wParam carries the module the
    // clip is looked up in. A clip opened without ACS_AUTOPLAY waits stopped on its full range.
    case ACM_OPENA: {
      w->animationOpen = false;
      w->animationPlaying = false;
      if (!lParam) return TRUE;  // closing
      int id = ResourceNumber(reinterpret_cast<LPCSTR>(lParam));
      auto it = M().animations.find({reinterpret_cast<HINSTANCE>(wParam), id});
      if (it == M().animations.end()) {
        M().Changed();
        return FALSE;
      }
      w->animation = it->second;
      w->animationOpen = true;
      w->animFrom = 0;
      w->animTo = -1;
      w->animRepeat = 0;
      // An auto-play control starts on opening, as the common control does.
      if (w->style & ACS_AUTOPLAY) {
        w->animationPlaying = true;
        w->animRepeat = -1;
        w->animStart = GetTickCount();
      }
      M().Changed();
      return TRUE;
    }
    case ACM_PLAY: {
      if (!w->animationOpen) return FALSE;
      w->animRepeat = static_cast<int>(static_cast<intptr_t>(wParam));
      // The 16-bit halves are read as signed, so an end of -1 reaches animTo as -1, meaning the
      // last frame.
      w->animFrom = static_cast<short>(LOWORD(lParam));
      w->animTo = static_cast<short>(HIWORD(lParam));
      w->animationPlaying = true;
      w->animStart = GetTickCount();
      M().Changed();
      return TRUE;
    }
    case ACM_STOP:
      w->animationPlaying = false;
      M().Changed();
      return TRUE;
    case WM_CTLCOLORSTATIC:
      // The answer when the parent has no procedure of its own: the button-face brush.
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    default:
      return 0;
  }
}

// Reads the procedures under the lock and calls them on the calling thread with the lock released.
LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WNDPROC proc = nullptr;
  DLGPROC dlgProc = nullptr;
  {
    Guard g(M().lock);
    Window* w = M().Find(hwnd);
    if (!w) return 0;
    proc = w->proc;
    dlgProc = w->dlgProc;
  }
  if (dlgProc) {
    INT_PTR r = dlgProc(hwnd, msg, wParam, lParam);
    // A dialog procedure's 0 means it did not handle the message, which then falls through to
    // DefWindowProcA.
    if (r != 0) return r;
    return DefWindowProcA(hwnd, msg, wParam, lParam);  // what the dialog did not handle
  }
  // A window procedure's result is final: for the class behaviour it must call DefWindowProcA
  // itself.
  if (proc) return proc(hwnd, msg, wParam, lParam);
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

HGDIOBJ GetStockObject(int object) {
  if (object < 0 || object > 5) return nullptr;
  return &g_stock[object];
}

HBRUSH GetSysColorBrush(int index) {
  if (index < 0 || index >= 32) return nullptr;
  return reinterpret_cast<HBRUSH>(&g_sysBrush[index]);
}

// Works only on device contexts that QueryStaticColours made; any other handle gives CLR_NONE.
COLORREF SetTextColor(HDC dc, COLORREF colour) {
  Guard g(M().lock);
  auto it = M().dcs.find(dc);
  if (it == M().dcs.end()) return CLR_NONE;
  COLORREF old = it->second.text;
  it->second.text = colour;
  return old;
}

COLORREF GetTextColor(HDC dc) {
  Guard g(M().lock);
  auto it = M().dcs.find(dc);
  return it == M().dcs.end() ? CLR_NONE : it->second.text;
}

// Any device context the model did not make gives 0.
int SetBkMode(HDC dc, int mode) {
  Guard g(M().lock);
  auto it = M().dcs.find(dc);
  if (it == M().dcs.end()) return 0;
  int old = it->second.bkMode;
  it->second.bkMode = mode;
  return old;
}

int GetBkMode(HDC dc) {
  Guard g(M().lock);
  auto it = M().dcs.find(dc);
  return it == M().dcs.end() ? 0 : it->second.bkMode;
}

BOOL Animate_OpenEx(HWND animate, HINSTANCE instance, LPCSTR name) {
  return static_cast<BOOL>(SendMessageA(animate, ACM_OPENA, reinterpret_cast<WPARAM>(instance),
                                        reinterpret_cast<LPARAM>(name)));
}

BOOL Animate_Play(HWND animate, int from, int to, int repeat) {
  // from and to become the low and high words of lParam, so anything beyond 16 bits is cut off.
  return static_cast<BOOL>(
      SendMessageA(animate, ACM_PLAY, static_cast<WPARAM>(static_cast<intptr_t>(repeat)),
                   static_cast<LPARAM>(MAKEWPARAM(from, to))));
}

BOOL Animate_Stop(HWND animate) { return static_cast<BOOL>(SendMessageA(animate, ACM_STOP, 0, 0)); }

// Closing is ACM_OPENA with no name.
BOOL Animate_Close(HWND animate) { return static_cast<BOOL>(SendMessageA(animate, ACM_OPENA, 0, 0)); }

namespace plat {

// Returns true once the message is sent, whatever the parent does with it. A window without a
// parent cannot be clicked this way.
bool ClickButton(HWND button) {
  HWND parent;
  int id;
  {
    Guard g(M().lock);
    Window* w = M().Find(button);
    if (!w || !w->parent) return false;
    // A hidden or disabled button cannot be clicked, nor one on a hidden or disabled window.
    for (Window* x = w; x; x = M().Find(x->parent)) {
      if (!(x->style & WS_VISIBLE) || (x->style & WS_DISABLED)) return false;
    }
    parent = w->parent;
    id = w->id;
  }
  SendMessageA(parent, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
  return true;
}

// Makes a device context for this one message, so the parent's SetTextColor and SetBkMode land on
// it, then reads it and removes it. It starts with text colour 0 and OPAQUE, which is what a
// parent that sets nothing reports.
bool QueryStaticColours(HWND item, StaticColours* out) {
  HWND parent;
  HDC dc;
  {
    Guard g(M().lock);
    Window* w = M().Find(item);
    if (!w || !w->parent || !out) return false;
    parent = w->parent;
    dc = static_cast<HDC>(M().NewHandle());
    M().dcs[dc] = DeviceContext{};
  }
  LRESULT brush = SendMessageA(parent, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                               reinterpret_cast<LPARAM>(item));
  Guard g(M().lock);
  const DeviceContext ctx = M().dcs[dc];
  M().dcs.erase(dc);
  out->text = ctx.text;
  out->bkMode = ctx.bkMode;
  out->brush = reinterpret_cast<HBRUSH>(brush);
  // A static is hollow when its parent answered with the stock NULL_BRUSH handle.
  out->hollow = brush == reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
  return true;
}

}  // namespace plat
