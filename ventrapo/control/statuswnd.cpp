// The status window: creation from dialog 104, its message map and the click members.
#include <string.h>

#include "debuglog.h"
#include "pelboprn.h"
#include "statusres.h"

// Creates the status panel as a modeless dialog and runs its messages through a small message map
// whose click handlers only set flags. The control's pointer travels as the dialog's creation
// parameter. At WM_INITDIALOG it is stored in the window's user data and in m_hWnd, and every
// later message reads it back from the user data. m_hWnd is written and cleared only under the
// window lock, so another thread sees either the live handle or null. The four click flags stay
// set until ClearClickFlags, which runs when the dialog initialises outside multiplex mode.
HWND Cpelboprn::CreateStatusWindow(HWND parent) {
  HINSTANCE module = RegisterStatusResources();
  HWND hWnd = CreateDialogParamA(module, MAKEINTRESOURCEA(IDD_STATUSPANEL), parent,
                                 &Cpelboprn::StatusDialogProc, (LPARAM)this);
  if (hWnd != NULL) ShowWindow(hWnd, SW_SHOWNA);
  return hWnd;
}

void Cpelboprn::DestroyStatusWindow() {
  // The handle is copied under the lock and DestroyWindow runs without it held; the handle and the
  // animation item are cleared only after the window is gone.
  HWND hWnd;
  {
    std::lock_guard<std::recursive_mutex> guard(plat::WindowLock());
    hWnd = m_hWnd;
  }
  if (hWnd != NULL) DestroyWindow(hWnd);
  std::lock_guard<std::recursive_mutex> guard(plat::WindowLock());
  m_hWnd = NULL;
  m_Animate = NULL;
}

// Returns 0 for messages the map leaves alone, so the dialog's default handling runs. For
// WM_INITDIALOG and WM_CTLCOLORSTATIC it returns the handler's own result (the focus answer, the
// brush). Every other handled message returns TRUE.
INT_PTR Cpelboprn::StatusDialogProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  Cpelboprn* pThis;
  if (uMsg == WM_INITDIALOG) {
    pThis = (Cpelboprn*)lParam;
    SetWindowLongPtrA(hWnd, GWLP_USERDATA, (LONG_PTR)pThis);
    std::lock_guard<std::recursive_mutex> guard(plat::WindowLock());
    // m_hWnd must be set before the map runs, because OnInitDialog's set-up finds the dialog items
    // through it.
    pThis->m_hWnd = hWnd;
  } else {
    pThis = (Cpelboprn*)GetWindowLongPtrA(hWnd, GWLP_USERDATA);
  }
  // Messages that arrive before WM_INITDIALOG find no pointer in the user data and fall through to
  // default handling.
  if (pThis == NULL) return 0;
  LRESULT lResult = 0;
  if (!pThis->ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult)) return 0;
  if (uMsg == WM_INITDIALOG || uMsg == WM_CTLCOLORSTATIC) return (INT_PTR)lResult;
  return 1;
}

// The message map. Messages it does not handle go on to the dialog's default handling.
BOOL Cpelboprn::ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam,
                                     LRESULT& lResult) {
  // Handlers start out handled and may clear the flag; OnCtlColorStatic does this for items that
  // have no colour of their own.
  BOOL bHandled = TRUE;
  switch (uMsg) {
    case WM_INITDIALOG:
      lResult = OnInitDialog(uMsg, wParam, lParam, bHandled);
      return bHandled;
    case WM_DESTROY:
      lResult = OnDestroy(uMsg, wParam, lParam, bHandled);
      return bHandled;
    case WM_CTLCOLORSTATIC:
      lResult = OnCtlColorStatic(uMsg, wParam, lParam, bHandled);
      return bHandled;
    case WM_COMMAND:
      // Only the item decides; the notification code is not looked at.
      switch (LOWORD(wParam)) {
        case 201:
          lResult = OnButton1Click(HIWORD(wParam), LOWORD(wParam), (HWND)lParam, bHandled);
          return bHandled;
        case 222:
          lResult = OnButton2Click(HIWORD(wParam), LOWORD(wParam), (HWND)lParam, bHandled);
          return bHandled;
        case 223:
          lResult = OnButton3Click(HIWORD(wParam), LOWORD(wParam), (HWND)lParam, bHandled);
          return bHandled;
        case 207:
          lResult = OnCloseClick(HIWORD(wParam), LOWORD(wParam), (HWND)lParam, bHandled);
          return bHandled;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}

LRESULT Cpelboprn::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  // In multiplex mode the panel is left as the resource made it: no subclassed buttons, no images
  // and no cleared flags. Returning 1 lets the dialog manager set the default focus.
  if (m_MultiplexExec) return 1;
  ClearClickFlags();
  m_GamenMode = 1;
  InitStatusWindow(1);
  return 1;
}

LRESULT Cpelboprn::OnDestroy(UINT, WPARAM, LPARAM, BOOL&) {
  // Matches OnInitDialog: in multiplex mode no image lists were given, so there is nothing to
  // free.
  if (m_MultiplexExec) return 0;
  std::lock_guard<std::recursive_mutex> guard(plat::WindowLock());
  CBitmapButton* buttons[4] = {&m_Button1, &m_Button2, &m_Button3, &m_CloseButton};
  for (int i = 0; i < 4; i++) {
    // Detaching with a null list hands back the button's current list, which is destroyed so that
    // no list outlives the window.
    HIMAGELIST list = buttons[i]->SetImageList(NULL);
    if (list != NULL) ImageList_Destroy(list);
  }
  return 0;
}

LRESULT Cpelboprn::OnCtlColorStatic(UINT, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  HDC hdc = (HDC)wParam;
  int id = GetDlgCtrlID((HWND)lParam);
  COLORREF colour;
  switch (id) {
    case 202:
      colour = RGB(255, 255, 255);
      break;
    case 205:
    case 216:
    case 221:
      colour = RGB(46, 75, 75);
      break;
    case 206:
    case 219:
    case 214:
      colour = RGB(0, 0, 0);
      break;
    default:
      // Items without a colour of their own get the dialog's default brush.
      bHandled = FALSE;
      return 0;
  }
  SetTextColor(hdc, colour);
  SetBkMode(hdc, TRANSPARENT);
  // A transparent background with the null brush lets the dialog's own background show behind the
  // coloured text.
  return (LRESULT)GetStockObject(NULL_BRUSH);
}

LRESULT Cpelboprn::OnButton1Click(WORD, WORD, HWND, BOOL&) {
  // Each click handler only raises its flag; nothing here clears it again except ClearClickFlags.
  m_Button1Click = 1;
  return 0;
}

LRESULT Cpelboprn::OnButton2Click(WORD, WORD, HWND, BOOL&) {
  m_Button2Click = 1;
  return 0;
}

LRESULT Cpelboprn::OnButton3Click(WORD, WORD, HWND, BOOL&) {
  m_Button3Click = 1;
  return 0;
}

LRESULT Cpelboprn::OnCloseClick(WORD, WORD, HWND, BOOL&) {
  m_CloseClick = 1;
  return 0;
}

void Cpelboprn::ClearClickFlags() {
  m_Button1Click = 0;
  m_Button2Click = 0;
  m_Button3Click = 0;
  m_CloseClick = 0;
}
