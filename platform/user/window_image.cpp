// Pictures of the window model: bitmaps loaded from resources, statics that show them, image
// lists cut from a strip, and the bitmap-button wrapper that hands a list to a push button.
#include <algorithm>

#include "window_internal.h"

namespace plat::win {

// Each call makes a new bitmap object with its own copy of the resource's pixels, so two loads of
// one id give two handles that must each be deleted. Returns null for an unknown module or id; the
// caller holds the lock.
HBITMAP LoadBitmapLocked(HINSTANCE instance, int id) {
  auto it = M().bitmapResources.find({instance, id});
  if (it == M().bitmapResources.end()) return nullptr;
  HBITMAP h = static_cast<HBITMAP>(M().NewHandle());
  M().bitmaps[h] = Bitmap{it->second};
  return h;
}

// A null or unknown bitmap is still stored as the image but leaves the size alone.
void SetStaticImageLocked(Window* w, HBITMAP bitmap) {
  w->image = bitmap;
  auto it = M().bitmaps.find(bitmap);
  // A bitmap static takes its picture's size unless told to keep its own.
  if (it != M().bitmaps.end() && !(w->style & (SS_REALSIZECONTROL | SS_CENTERIMAGE))) {
    w->rect.right = w->rect.left + it->second.data.width;
    w->rect.bottom = w->rect.top + it->second.data.height;
  }
  M().Changed();
}

}  // namespace plat::win

using namespace plat::win;

// A name that is neither an integer resource nor "#number" gives -1, which matches no resource, so
// null comes back.
HBITMAP LoadBitmapA(HINSTANCE instance, LPCSTR name) {
  Guard g(M().lock);
  return LoadBitmapLocked(instance, ResourceNumber(name));
}

// A bitmap that is not there (deleted already, or never made) fails, as on Windows.
BOOL DeleteObject(HGDIOBJ object) {
  Guard g(M().lock);
  bool had = M().bitmaps.erase(object) > 0;
  if (had) M().Changed();
  return had;
}

// Cuts the strip into images cx wide and as tall as the strip. A strip 100 wide with cx 16 gives 6
// images, and its last 4 columns belong to none of them. Types other than IMAGE_BITMAP and a cx of
// zero or less give null.
HIMAGELIST ImageList_LoadImageA(HINSTANCE instance, LPCSTR name, int cx, int, COLORREF,
                                UINT type, UINT) {
  Guard g(M().lock);
  if (type != IMAGE_BITMAP || cx <= 0) return nullptr;
  auto it = M().bitmapResources.find({instance, ResourceNumber(name)});
  if (it == M().bitmapResources.end()) return nullptr;
  HIMAGELIST h = static_cast<HIMAGELIST>(M().NewHandle());
  ImageList& list = M().imageLists[h];
  list.strip = it->second;
  list.cx = cx;
  list.cy = it->second.height;
  list.count = it->second.width / cx;
  return h;
}

BOOL ImageList_Destroy(HIMAGELIST list) {
  Guard g(M().lock);
  bool had = M().imageLists.erase(list) > 0;
  if (had) M().Changed();
  return had;
}

int ImageList_GetImageCount(HIMAGELIST list) {
  Guard g(M().lock);
  auto it = M().imageLists.find(list);
  return it == M().imageLists.end() ? 0 : it->second.count;
}

BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy) {
  Guard g(M().lock);
  auto it = M().imageLists.find(list);
  if (it == M().imageLists.end()) return FALSE;
  if (cx) *cx = it->second.cx;
  if (cy) *cy = it->second.cy;
  return TRUE;
}

CBitmapButton::CBitmapButton(DWORD exStyle, HIMAGELIST list)
    : m_hImageList(list), m_dwExtendedStyle(exStyle) {}

// Marks the window as a bitmap button and copies this object's list, images and style onto it. The
// setters below reach the window only through Publish, which looks up this handle.
BOOL CBitmapButton::SubclassWindow(HWND button) {
  Guard g(M().lock);
  Window* w = M().Find(button);
  if (!w) return FALSE;
  m_hWnd = button;
  w->bitmapButton = true;
  Publish();
  return TRUE;
}

HIMAGELIST CBitmapButton::SetImageList(HIMAGELIST list) {
  Guard g(M().lock);
  HIMAGELIST old = m_hImageList;
  m_hImageList = list;
  Publish();
  return old;
}

// An argument of -1 keeps that state's current image, but the normal image is always replaced,
// even by -1.
void CBitmapButton::SetImages(int normal, int pushed, int focusOrHover, int disabled) {
  Guard g(M().lock);
  m_nImage[0] = normal;
  if (pushed != -1) m_nImage[1] = pushed;
  if (focusOrHover != -1) m_nImage[2] = focusOrHover;
  if (disabled != -1) m_nImage[3] = disabled;
  Publish();
}

DWORD CBitmapButton::SetBitmapButtonExtendedStyle(DWORD exStyle, DWORD mask) {
  Guard g(M().lock);
  DWORD old = m_dwExtendedStyle;
  // A zero mask replaces the whole style. Otherwise only the masked bits change: old 0110, style
  // 0001 and mask 0011 give 0101.
  m_dwExtendedStyle = mask == 0 ? exStyle : ((m_dwExtendedStyle & ~mask) | (exStyle & mask));
  Publish();
  return old;
}

BOOL CBitmapButton::SetToolTipText(LPCSTR text) {
  Guard g(M().lock);
  Window* w = M().Find(m_hWnd);
  if (!w) return FALSE;
  // The text is stored on the window, not the object, and the generation is not bumped.
  w->toolTip = text ? text : "";
  return TRUE;
}

// Copies the object's state onto its window and bumps the generation; the caller holds the lock.
void CBitmapButton::Publish() {
  Window* w = M().Find(m_hWnd);
  if (!w) return;
  w->imageList = m_hImageList;
  std::copy(std::begin(m_nImage), std::end(m_nImage), std::begin(w->images));
  w->buttonStyle = m_dwExtendedStyle;
  M().Changed();
}

namespace plat {
namespace {

// Flattens a window and its subtree for observers. Picture and image-list data are copied only
// while their handles still name live objects, so a deleted bitmap reads as no image.
void Fill(Window* w, WindowInfo* out) {
  Model& m = M();
  out->hwnd = w->handle;
  out->className = w->className;
  out->id = w->id;
  out->text = w->text;
  out->style = w->style;
  out->exStyle = w->exStyle;
  out->rect = w->rect;
  out->visible = (w->style & WS_VISIBLE) != 0;
  out->enabled = !(w->style & WS_DISABLED);
  auto b = m.bitmaps.find(w->image);
  if (w->image && b != m.bitmaps.end()) {
    out->hasImage = true;
    out->image = b->second.data;
  }
  auto l = m.imageLists.find(w->imageList);
  if (w->bitmapButton && w->imageList && l != m.imageLists.end()) {
    out->hasImageList = true;
    out->imageStrip = l->second.strip;
    out->imageCx = l->second.cx;
    std::copy(std::begin(w->images), std::end(w->images), std::begin(out->images));
  }
  out->buttonStyle = w->buttonStyle;
  out->animationOpen = w->animationOpen;
  out->animationPlaying = w->animationPlaying;
  out->animation = w->animation;
  // Worked out from the tick count at this moment, so two snapshots of a playing clip can differ
  // with nothing else changed.
  out->animationFrame = AnimationFrameLocked(*w);
  out->isListView = w->listView;
  if (w->listView) GetListViewState(w->handle, &out->listView);
  out->invalidations = w->invalidations;
  out->children.resize(w->children.size());
  for (size_t i = 0; i < w->children.size(); ++i) Fill(m.Find(w->children[i]), &out->children[i]);
}

}  // namespace

bool GetWindowTree(HWND hwnd, WindowInfo* out) {
  Guard g(M().lock);
  Window* w = M().Find(hwnd);
  if (!w || !out) return false;
  *out = WindowInfo{};
  Fill(w, out);
  return true;
}

}  // namespace plat
