// Dialogs from templates in dialog units, and the resources of modules (dialogs, bitmaps,
// animation clips) that they and the system's code load by number.
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

#include "window_internal.h"

namespace plat::win {

int ResourceNumber(LPCSTR name) {
  if (IS_INTRESOURCE(name)) return static_cast<int>(reinterpret_cast<ULONG_PTR>(name));
  if (name[0] == '#') return atoi(name + 1);
  return -1;
}

}  // namespace plat::win

using namespace plat::win;

namespace {

// Windows' MulDiv: the product over the divisor, rounded half away from zero.
int MulDivRound(int a, int b, int c) {
  long long p = static_cast<long long>(a) * b;
  long long q = (p >= 0 ? p + c / 2 : p - c / 2) / c;
  return static_cast<int>(q);
}

}  // namespace

namespace plat {

void RegisterDialog(HINSTANCE module, int id, const DialogTemplate* tmpl) {
  Guard g(M().lock);
  M().dialogs[{module, id}] = tmpl;
}

void RegisterBitmap(HINSTANCE module, int id, const BitmapData& bitmap) {
  Guard g(M().lock);
  M().bitmapResources[{module, id}] = bitmap;
}

void RegisterAnimation(HINSTANCE module, int id, const AnimationData& clip) {
  Guard g(M().lock);
  M().animations[{module, id}] = clip;
}

HINSTANCE ModuleOfAddress(const void* address) {
  Dl_info info{};
  if (!dladdr(address, &info)) return nullptr;
  return static_cast<HINSTANCE>(info.dli_fbase);
}

void DialogBaseUnits(const char* faceName, int pointSize, int* baseX, int* baseY) {
  // Character height at 96 dots per inch; the average width is the font's own. The fonts
  // the layer knows are listed; any other is measured as the default dialog font.
  int height = MulDivRound(pointSize > 0 ? pointSize : 8, 96, 72);
  int width = 6;
  if (faceName && strcmp(faceName, "MS UI Gothic") == 0) {
    width = (height * 7 + 6) / 12;  // 7 pixels at 9 points
  } else {
    width = (height * 6 + 5) / 11;  // 6 pixels at 8 points
    height = height + 2;            // external leading of the default dialog font
  }
  *baseX = width;
  *baseY = height;
}

}  // namespace plat

BOOL MapDialogRect(HWND dialog, LPRECT rect) {
  Guard g(M().lock);
  Window* d = M().Find(dialog);
  if (!d || !rect || d->baseX == 0) return FALSE;
  rect->left = MulDivRound(rect->left, d->baseX, 4);
  rect->right = MulDivRound(rect->right, d->baseX, 4);
  rect->top = MulDivRound(rect->top, d->baseY, 8);
  rect->bottom = MulDivRound(rect->bottom, d->baseY, 8);
  return TRUE;
}

HWND CreateDialogParamA(HINSTANCE instance, LPCSTR name, HWND parent, DLGPROC proc,
                        LPARAM initParam) {
  HWND dialog;
  {
    Guard g(M().lock);
    auto it = M().dialogs.find({instance, ResourceNumber(name)});
    if (it == M().dialogs.end() || !it->second) return nullptr;
    const plat::DialogTemplate& t = *it->second;
    Window* p = parent ? M().Find(parent) : nullptr;
    if (parent && !p) return nullptr;
    int bx, by;
    plat::DialogBaseUnits(t.faceName, t.pointSize, &bx, &by);
    RECT r{0, 0, MulDivRound(t.cx, bx, 4), MulDivRound(t.cy, by, 8)};
    DWORD style = t.style;
    if (!p) style &= ~WS_CHILD;
    dialog = CreateChildLocked(p, WC_DIALOGA, 0, "", style, t.exStyle, r, instance);
    Window* d = M().Find(dialog);
    d->baseX = bx;
    d->baseY = by;
    d->dlgProc = proc;
    for (const plat::DialogItem& item : t.items) {
      // Each of the four values is converted on its own, as the dialog manager does.
      RECT ir{MulDivRound(item.x, bx, 4), MulDivRound(item.y, by, 8), 0, 0};
      ir.right = ir.left + MulDivRound(item.cx, bx, 4);
      ir.bottom = ir.top + MulDivRound(item.cy, by, 8);
      HWND c = CreateChildLocked(M().Find(dialog), item.className, item.id, item.text,
                                 item.style | WS_CHILD, item.exStyle, ir, instance);
      Window* cw = M().Find(c);
      if (strcasecmp(item.className, WC_STATICA) == 0 &&
          (item.style & SS_TYPEMASK) == SS_BITMAP && item.imageId) {
        SetStaticImageLocked(cw, LoadBitmapLocked(instance, item.imageId));
        cw->ownsImage = cw->image != nullptr;
      }
    }
  }
  if (proc) SendMessageA(dialog, WM_INITDIALOG, 0, initParam);
  return dialog;
}
