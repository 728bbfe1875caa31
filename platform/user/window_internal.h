// Shared state of the window model's files: the window table, the GDI object table and the
// resource table, all under the model's one lock.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "winwindow.h"

namespace plat::win {

struct Window {
  HWND handle = nullptr;
  std::string className;
  int id = 0;
  std::string text;
  DWORD style = 0, exStyle = 0;
  RECT rect{};  // parent's client pixels
  HWND parent = nullptr;
  std::vector<HWND> children;  // z-order, top first
  HINSTANCE instance = nullptr;
  DWORD threadId = 0;  // the thread that created it: posted messages go to its queue
  WNDPROC proc = nullptr;
  DLGPROC dlgProc = nullptr;
  LONG_PTR userData = 0;
  int baseX = 0, baseY = 0;  // dialogs: base units
  HBITMAP image = nullptr;   // statics with SS_BITMAP
  // The static loaded its picture itself, from its dialog template: the picture is the static's
  // and goes with it. One given by STM_SETIMAGE stays its giver's, as does the loaded one once
  // STM_SETIMAGE has handed it back.
  bool ownsImage = false;
  // Bitmap buttons.
  bool bitmapButton = false;
  HIMAGELIST imageList = nullptr;
  int images[4] = {-1, -1, -1, -1};
  DWORD buttonStyle = 0;
  std::string toolTip;
  // Animation.
  bool animationOpen = false;
  AnimationData animation;
  bool animationPlaying = false;
  int animFrom = 0, animTo = 0, animRepeat = 0;
  DWORD animStart = 0;
  bool listView = false;
  unsigned invalidations = 0;
};

struct Bitmap {
  BitmapData data;
};
struct ImageList {
  BitmapData strip;
  int cx = 0, cy = 0, count = 0;
};
struct DeviceContext {
  COLORREF text = 0;
  int bkMode = OPAQUE;
};

struct Model {
  std::recursive_mutex lock;
  uintptr_t nextHandle = 0x1000;
  std::map<HWND, std::unique_ptr<Window>> windows;
  std::vector<HWND> topLevel;  // z-order, top first
  std::map<void*, Bitmap> bitmaps;
  std::map<void*, ImageList> imageLists;
  std::map<void*, DeviceContext> dcs;
  std::map<std::pair<HINSTANCE, int>, const DialogTemplate*> dialogs;
  std::map<std::pair<HINSTANCE, int>, BitmapData> bitmapResources;
  std::map<std::pair<HINSTANCE, int>, AnimationData> animations;
  unsigned long generation = 0;

  void* NewHandle() {
    nextHandle += 4;
    return reinterpret_cast<void*>(nextHandle);
  }
  Window* Find(HWND h) {
    auto it = windows.find(h);
    return it == windows.end() ? nullptr : it->second.get();
  }
  void Changed() { ++generation; }
};

Model& M();
using Guard = std::lock_guard<std::recursive_mutex>;

// The resource number of a name given as MAKEINTRESOURCEA or "#123"; -1 for other names.
int ResourceNumber(LPCSTR name);
// Makes a child window under the lock (no messages sent); returns its handle.
HWND CreateChildLocked(Window* parent, const char* className, int id, const char* text,
                       DWORD style, DWORD exStyle, RECT rect, HINSTANCE instance);
// A bitmap object from a resource, or null; under the lock.
HBITMAP LoadBitmapLocked(HINSTANCE instance, int id);
// Gives a SS_BITMAP static its picture and, as Windows does, its picture's size.
void SetStaticImageLocked(Window* w, HBITMAP bitmap);
int AnimationFrameLocked(const Window& w);

}  // namespace plat::win
