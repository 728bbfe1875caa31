// The headless window model of the user facility: windows and dialogs with their child
// controls, as the system's code sees them through the Win32 names, and as a host or a test
// reads them back (plat::GetWindowTree) to draw or compare the panel.
//
// Nothing here paints: a window is its class, text, styles, rectangle, visibility, enabled
// state, place in its parent's z-order and the images it shows. Hosts turn that into pixels.
//
// Every call may come from any thread. One lock guards the whole model; window procedures
// are called outside it on the calling thread (there is no message loop to wait for), so a
// call made from a background thread never waits for the page's thread. Handles are never
// reused: a call on a destroyed window finds nothing and does nothing.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "listview.h"
#include "wintypes.h"
#include "winuser.h"

typedef UINT_PTR WPARAM;
typedef LONG_PTR LRESULT;
typedef DWORD COLORREF;
typedef WORD ATOM;

struct HBITMAP__;
typedef HBITMAP__* HBITMAP;
struct HBRUSH__;
typedef HBRUSH__* HBRUSH;
struct HDC__;
typedef HDC__* HDC;
typedef void* HGDIOBJ;
struct _IMAGELIST;
typedef _IMAGELIST* HIMAGELIST;
typedef struct HMENU__* HMENU;

#ifndef VS_RECT_DEFINED
#define VS_RECT_DEFINED
typedef struct tagRECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
} RECT, *LPRECT;
typedef const RECT* LPCRECT;
#endif

typedef struct tagPOINT {
  LONG x;
  LONG y;
} POINT, *LPPOINT;

typedef LRESULT (*WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef INT_PTR (*DLGPROC)(HWND, UINT, WPARAM, LPARAM);
typedef BOOL (*WNDENUMPROC)(HWND, LPARAM);

#define RGB(r, g, b) ((COLORREF)(((BYTE)(r)) | ((WORD)((BYTE)(g)) << 8) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(c) ((BYTE)(c))
#define GetGValue(c) ((BYTE)((c) >> 8))
#define GetBValue(c) ((BYTE)((c) >> 16))

#define MAKEINTRESOURCEA(i) ((LPSTR)(ULONG_PTR)(WORD)(i))
#define IS_INTRESOURCE(p) ((((ULONG_PTR)(p)) >> 16) == 0)
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)(((WORD)(l)) | (((DWORD)(WORD)(h)) << 16)))
#define LOWORD(x) ((WORD)(((DWORD_PTR)(x)) & 0xffff))
#define HIWORD(x) ((WORD)((((DWORD_PTR)(x)) >> 16) & 0xffff))

// Window styles.
#define WS_OVERLAPPED 0x00000000u
#define WS_POPUP 0x80000000u
#define WS_CHILD 0x40000000u
#define WS_MINIMIZE 0x20000000u
#define WS_VISIBLE 0x10000000u
#define WS_DISABLED 0x08000000u
#define WS_CLIPSIBLINGS 0x04000000u
#define WS_CLIPCHILDREN 0x02000000u
#define WS_CAPTION 0x00C00000u
#define WS_BORDER 0x00800000u
#define WS_SYSMENU 0x00080000u
#define WS_GROUP 0x00020000u
#define WS_TABSTOP 0x00010000u
#define WS_OVERLAPPEDWINDOW 0x00CF0000u
#define WS_EX_TRANSPARENT 0x00000020u
#define WS_EX_CONTROLPARENT 0x00010000u

#define DS_SETFONT 0x40u
#define DS_CONTROL 0x400u

#define SS_LEFT 0x0u
#define SS_CENTER 0x1u
#define SS_BLACKFRAME 0x7u
#define SS_BITMAP 0xEu
#define SS_TYPEMASK 0x1Fu
#define SS_REALSIZECONTROL 0x40u
#define SS_NOTIFY 0x100u
#define SS_CENTERIMAGE 0x200u
#define SS_REALSIZEIMAGE 0x800u

#define BS_PUSHBUTTON 0x0u

#define ACS_CENTER 0x1u
#define ACS_TRANSPARENT 0x2u
#define ACS_AUTOPLAY 0x4u

#define LVS_REPORT 0x1u
#define LVS_ALIGNLEFT 0x800u

// Window class names.
#define WC_STATICA "Static"
#define WC_BUTTONA "Button"
#define ANIMATE_CLASSA "SysAnimate32"
#define WC_LISTVIEWA "SysListView32"
#define WC_DIALOGA "#32770"

// Messages.
#define WM_DESTROY 0x0002u
#define WM_SETTEXT 0x000Cu
#define WM_INITDIALOG 0x0110u
#define WM_COMMAND 0x0111u
#define WM_CTLCOLORSTATIC 0x0138u
#define WM_USER 0x0400u
#define STM_SETIMAGE 0x0172u
#define STM_GETIMAGE 0x0173u
#define ACM_OPENA (WM_USER + 100)
#define ACM_PLAY (WM_USER + 101)
#define ACM_STOP (WM_USER + 102)
#define BN_CLICKED 0

#define IMAGE_BITMAP 0u

// SetWindowPos.
#define HWND_TOP ((HWND)0)
#define HWND_BOTTOM ((HWND)1)
#define HWND_TOPMOST ((HWND)-1)
#define HWND_NOTOPMOST ((HWND)-2)
#define SWP_NOSIZE 0x0001u
#define SWP_NOMOVE 0x0002u
#define SWP_NOZORDER 0x0004u
#define SWP_NOREDRAW 0x0008u
#define SWP_NOACTIVATE 0x0010u
#define SWP_SHOWWINDOW 0x0040u
#define SWP_HIDEWINDOW 0x0080u

// ShowWindow.
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_FORCEMINIMIZE 11

#define GWLP_WNDPROC (-4)
#define GWLP_ID (-12)
#define GWLP_USERDATA (-21)

// Device contexts and brushes.
#define TRANSPARENT 1
#define OPAQUE 2
#define WHITE_BRUSH 0
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define COLOR_BTNFACE 15

// Image lists.
#define CLR_NONE 0xFFFFFFFFu
#define LR_DEFAULTCOLOR 0x0000u
#define LR_CREATEDIBSECTION 0x2000u

// ---- windows ------------------------------------------------------------------------------

// Any class name is accepted; "Static", "Button", "SysAnimate32" and "SysListView32" children
// behave as those controls. `menu` is a child's id.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param);
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
// Own flag and every ancestor's.
BOOL IsWindowVisible(HWND hwnd);
BOOL IsWindowEnabled(HWND hwnd);
// Nonzero when the window was disabled before the call.
BOOL EnableWindow(HWND hwnd, BOOL enable);
// Nonzero when the window was visible before the call.
BOOL ShowWindow(HWND hwnd, int cmd);
HWND GetParent(HWND hwnd);
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND hwnd);
BOOL SetWindowTextA(HWND hwnd, LPCSTR text);
// Copies at most max - 1 bytes and a terminating zero; returns the bytes copied.
int GetWindowTextA(HWND hwnd, LPSTR buf, int max);
int GetWindowTextLengthA(HWND hwnd);
BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text);
// Client rectangle: (0, 0, width, height).
BOOL GetClientRect(HWND hwnd, LPRECT rect);
// Screen rectangle: top-level windows sit where they were put; children add their parents'.
BOOL GetWindowRect(HWND hwnd, LPRECT rect);
BOOL ScreenToClient(HWND hwnd, LPPOINT point);
BOOL ClientToScreen(HWND hwnd, LPPOINT point);
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL InvalidateRect(HWND hwnd, LPCRECT rect, BOOL erase);
BOOL UpdateWindow(HWND hwnd);
LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value);
LONG_PTR GetWindowLongPtrA(HWND hwnd, int index);
// Calls the window's procedure (a dialog's procedure for a dialog) on the calling thread.
LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The process's top-level windows, in z-order; stops when `proc` answers FALSE.
BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam);
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam);

// ---- dialogs ------------------------------------------------------------------------------

// Creates the dialog resource `name` of `instance` (registered with plat::RegisterDialog);
// sends WM_INITDIALOG with `initParam`.
HWND CreateDialogParamA(HINSTANCE instance, LPCSTR name, HWND parent, DLGPROC proc,
                        LPARAM initParam);
// Dialog units of `dialog` to pixels, as Windows rounds them (MulDiv by the base units).
BOOL MapDialogRect(HWND dialog, LPRECT rect);

// ---- GDI objects --------------------------------------------------------------------------

HBITMAP LoadBitmapA(HINSTANCE instance, LPCSTR name);
HGDIOBJ GetStockObject(int object);
HBRUSH GetSysColorBrush(int index);
BOOL DeleteObject(HGDIOBJ object);
COLORREF SetTextColor(HDC dc, COLORREF colour);
COLORREF GetTextColor(HDC dc);
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);

HIMAGELIST ImageList_LoadImageA(HINSTANCE instance, LPCSTR name, int cx, int grow,
                                COLORREF mask, UINT type, UINT flags);
BOOL ImageList_Destroy(HIMAGELIST list);
int ImageList_GetImageCount(HIMAGELIST list);
BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy);

// ---- the animation control ------------------------------------------------------------------

BOOL Animate_OpenEx(HWND animate, HINSTANCE instance, LPCSTR name);
// Frames `from` to `to` (-1: the last), `repeat` times (-1: without end).
BOOL Animate_Play(HWND animate, int from, int to, int repeat);
BOOL Animate_Stop(HWND animate);
BOOL Animate_Close(HWND animate);

// ---- bitmap buttons ---------------------------------------------------------------------------

#define BMPBTN_HOVER 0x00000001u
#define BMPBTN_AUTOSIZE 0x00000002u

// A push button that draws images of an image list for its states; the wrapper holds the
// list, the button window holds nothing else (the toolkit's owner-drawn button).
class CBitmapButton {
 public:
  explicit CBitmapButton(DWORD exStyle = BMPBTN_AUTOSIZE, HIMAGELIST list = nullptr);
  BOOL SubclassWindow(HWND button);
  HWND m_hWnd = nullptr;
  HIMAGELIST GetImageList() const { return m_hImageList; }
  HIMAGELIST SetImageList(HIMAGELIST list);
  void SetImages(int normal, int pushed = -1, int focusOrHover = -1, int disabled = -1);
  DWORD SetBitmapButtonExtendedStyle(DWORD exStyle, DWORD mask = 0);
  BOOL SetToolTipText(LPCSTR text);

 private:
  void Publish();
  HIMAGELIST m_hImageList = nullptr;
  int m_nImage[4] = {-1, -1, -1, -1};
  DWORD m_dwExtendedStyle;
};

// ---- the layer's side: resources, reading the model back, clicking ---------------------------

namespace plat {

// The model's one lock. The system's code holds it around members that the page's thread and
// a background thread both touch, so the window and those members change together. Re-entrant.
std::recursive_mutex& WindowLock();

// A picture drawn by the layer's renderers: a background colour and shapes on it. A background
// of CLR_NONE is clear, as the alpha channel of a 32-bit picture leaves it: what lies under the
// picture shows through wherever no shape is.
struct BitmapShape {
  enum Kind { Fill, Ellipse, Text, Frame } kind = Fill;
  int x = 0, y = 0, w = 0, h = 0;
  COLORREF colour = 0;
  std::string text;  // Text: ANSI (code page 932) bytes, centred in the shape's box
  int fontPx = 0;
};
struct BitmapData {
  int width = 0, height = 0;
  COLORREF background = 0;
  std::vector<BitmapShape> shapes;
  std::string role;  // what the picture is, for text renderings ("teal bar fill" ...)
};
struct AnimationData {
  int frames = 0, width = 0, height = 0, fps = 0;
  COLORREF background = 0, colour = 0;
};

struct DialogItem {
  const char* className;  // "Static", "Button", "SysAnimate32", "SysListView32"
  int id;                 // -1: no id
  const char* text;       // ANSI bytes; null for none
  DWORD style;            // WS_CHILD is implied
  DWORD exStyle;
  short x, y, cx, cy;     // dialog units
  int imageId;            // SS_BITMAP statics: the bitmap resource; else 0
};
struct DialogTemplate {
  DWORD style;
  DWORD exStyle;
  short cx, cy;           // dialog units
  const char* faceName;
  int pointSize;
  int charSet;
  std::vector<DialogItem> items;
};

// Resources of a module (a library's handle). Registering again replaces.
void RegisterDialog(HINSTANCE module, int id, const DialogTemplate* tmpl);
void RegisterBitmap(HINSTANCE module, int id, const BitmapData& bitmap);
void RegisterAnimation(HINSTANCE module, int id, const AnimationData& clip);
// The module handle of the shared object (or program) that holds `address`.
HINSTANCE ModuleOfAddress(const void* address);
// Dialog base units of a font, in pixels (average character width, character height).
void DialogBaseUnits(const char* faceName, int pointSize, int* baseX, int* baseY);

// One window as a host or a test sees it.
struct WindowInfo {
  HWND hwnd = nullptr;
  std::string className;
  int id = 0;
  std::string text;  // ANSI bytes
  DWORD style = 0, exStyle = 0;
  RECT rect{};       // in the parent's client pixels (top-level: screen)
  bool visible = false;  // own flag
  bool enabled = true;
  bool hasImage = false;  // a static's bitmap
  BitmapData image;
  bool hasImageList = false;  // a bitmap button's images
  BitmapData imageStrip;
  int imageCx = 0;
  int images[4] = {-1, -1, -1, -1};  // normal, pushed, hover, disabled
  DWORD buttonStyle = 0;
  bool animationOpen = false;
  bool animationPlaying = false;
  AnimationData animation;
  int animationFrame = 0;
  bool isListView = false;
  ListViewState listView;
  unsigned invalidations = 0;
  std::vector<WindowInfo> children;  // top of the z-order first
};

// A copy of the window and everything under it; false for a handle that is gone.
bool GetWindowTree(HWND hwnd, WindowInfo* out);
// Raised by every change of any window (texts, places, images, invalidation...), so a host
// can redraw when it moves.
unsigned long WindowModelGeneration();

// A person's click: delivers WM_COMMAND (BN_CLICKED) to the button's parent when the button
// and its ancestors are visible and enabled. False when nothing was delivered.
bool ClickButton(HWND button);

// What a static item is painted with: the parent's answer to WM_CTLCOLORSTATIC.
struct StaticColours {
  COLORREF text = 0;
  int bkMode = OPAQUE;
  HBRUSH brush = nullptr;
  bool hollow = false;  // the brush is the null brush
};
bool QueryStaticColours(HWND item, StaticColours* out);

}  // namespace plat
