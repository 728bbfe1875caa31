// The status window's layout: set-up of the buttons and the recorded rectangles, the eight
// screen modes, the progress bars, button images and texts.
//
// The page's thread lays out a command's first screen while the display thread may be drawing:
// every function here holds the window model's lock for its whole work, so the recorded
// rectangles, the button wrappers and m_GamenStep change as one.
#include <stdio.h>
#include <string.h>

#include "pelboprn.h"
#include "statusres.h"

// Lays out the status dialog's child items for one of eight screen modes and drives its two
// progress bars. SetupStatusControls records the dialog-client rectangles of chosen items in
// m_CtrlRect, indexed by the item number minus 200. ChangeGamenMode and SetProgressBar later read
// those rectangles, so set-up must run first, as InitStatusWindow does. ChangeGamenMode decides
// which switchable items are shown, fills the eight text items, gives each of the three buttons an
// image set and puts buttons and bars back at their start. A bar is a fill item sized inside the
// recorded rectangle of its track item.
typedef std::lock_guard<std::recursive_mutex> WindowGuard;

// Example: RECT_OF(224) is &m_CtrlRect[24].
#define RECT_OF(id) (&m_CtrlRect[(id) - 200])

namespace {

// The switchable items, in the order the layout shows or hides them.
const int kSwitchItems[17] = {204, 205, 212, 213, 206, 215, 216, 218,
                              217, 219, 220, 221, 214, 210, 201, 222, 223};

// A set outside 1 to 7 loads set 1. Set n is the bitmap resource IDB_BUTTON_FIRST + n - 1, cut
// into images 112 pixels wide; for example, set 4 loads IDB_BUTTON_FIRST + 3.
HIMAGELIST LoadButtonImages(int imageSet) {
  if (imageSet < 1 || imageSet > 7) imageSet = 1;
  return ImageList_LoadImageA(StatusResourceInstance(),
                              MAKEINTRESOURCEA(IDB_BUTTON_FIRST + imageSet - 1), 112, 1,
                              CLR_NONE, IMAGE_BITMAP, LR_CREATEDIBSECTION);
}

// Gives a button a new image list, freeing the one it replaces at once.
void GiveImageList(CBitmapButton* button, HIMAGELIST list) {
  HIMAGELIST old = button->SetImageList(list);
  // Giving a button the list it already holds must not destroy that list while the button still
  // draws from it.
  if (old != NULL && old != list) ImageList_Destroy(old);
  // The button's four state images come from indices 0 to 3 of the list.
  button->SetImages(0, 1, 2, 3);
}

}  // namespace

void Cpelboprn::InitStatusWindow(int mode) {
  WindowGuard guard(plat::WindowLock());
  SetupStatusControls();
  ChangeGamenMode(mode);
}

void Cpelboprn::SetupStatusControls() {
  WindowGuard guard(plat::WindowLock());
  // The close button's strip is cut into images 26 pixels wide.
  HIMAGELIST closeImages =
      ImageList_LoadImageA(StatusResourceInstance(), MAKEINTRESOURCEA(IDB_CLOSEBUTTON), 26, 1,
                           CLR_NONE, IMAGE_BITMAP, LR_CREATEDIBSECTION);
  m_CloseButton.SubclassWindow(GetDlgItem(m_hWnd, 207));
  m_CloseButton.SetImageList(closeImages);
  m_CloseButton.SetImages(0, 1, 2, 3);
  m_CloseButton.SetToolTipText("");
  m_CloseButton.SetBitmapButtonExtendedStyle(BMPBTN_HOVER);

  // The items 224 to 233 serve as position markers. Their rectangles, and those of the movable
  // items, are taken once from the dialog's starting layout, so later moves always measure from
  // those positions.
  static const int kRecorded[20] = {224, 225, 227, 228, 229, 230, 231, 232, 233, 204,
                                    205, 206, 215, 216, 219, 220, 213, 212, 217, 218};
  for (int i = 0; i < 20; i++) {
    GetCtrlClientRect(GetDlgItem(m_hWnd, kRecorded[i]), RECT_OF(kRecorded[i]));
  }

  CBitmapButton* buttons[3] = {&m_Button1, &m_Button2, &m_Button3};
  static const int kButtonIds[3] = {201, 222, 223};
  for (int i = 0; i < 3; i++) {
    buttons[i]->SubclassWindow(GetDlgItem(m_hWnd, kButtonIds[i]));
    buttons[i]->SetToolTipText("");
    buttons[i]->SetBitmapButtonExtendedStyle(BMPBTN_HOVER);
  }
  ResetProgressBars();
}

void Cpelboprn::ChangeGamenMode(int mode) {
  WindowGuard guard(plat::WindowLock());
  // Each mode change starts the screen's step count from 0.
  m_GamenStep = 0;

  const UINT keep = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
  // Sets the stacking order: item 209 to the bottom, the title 202 above everything, and the text
  // items 205, 204, 216 and 215 above their neighbours.
  SetWindowPos(GetDlgItem(m_hWnd, 209), HWND_BOTTOM, 0, 0, 0, 0, keep);
  SetWindowPos(GetDlgItem(m_hWnd, 202), HWND_TOPMOST, 0, 0, 0, 0, keep);
  static const int kRaised[4] = {205, 204, 216, 215};
  for (int i = 0; i < 4; i++) SetWindowPos(GetDlgItem(m_hWnd, kRaised[i]), HWND_TOP, 0, 0, 0, 0, keep);

  char tTI_Str[256] = "";
  char tSUBTI1_Str[256] = "";
  char tSUBTI2_Str[256] = "";
  char tINFO1_Str[256] = "";
  char tINFO2_Str[256] = "";
  char tINFO3_Str[256] = "";
  char tINFO4_Str[256] = "";
  char tINFO5_Str[256] = "";
  // Parallel to kSwitchItems. An entry left at 0 hides its item, so a mode shows only what it
  // marks.
  int show[17] = {0};
  int imageSet[3] = {0, 0, 0};  // 0: no image list
  int startAnimation = 0;

  // Marks the items of `ids` shown.
  auto Show = [&show](std::initializer_list<int> ids) {
    for (int id : ids)
      for (int i = 0; i < 17; i++)
        if (kSwitchItems[i] == id) show[i] = 1;
  };
  auto Buttons = [&imageSet](int b1, int b2, int b3) {
    imageSet[0] = b1;
    imageSet[1] = b2;
    imageSet[2] = b3;
  };

  // An unknown mode hides every switchable item, blanks all the texts and takes the image lists
  // off all three buttons.
  switch (mode) {
    case 1:
      Show({204, 205, 212, 213, 206, 201});
      strcpy(tTI_Str, "プリンター情報収集");
      strcpy(tSUBTI1_Str, "プリンター情報を収集中");
      strcpy(tINFO1_Str, "()");
      Buttons(1, 4, 5);
      break;
    case 2:
      Show({221, 222, 223});
      strcpy(tTI_Str, "プリンター情報収集");
      Buttons(1, 4, 5);
      break;
    case 3:
      Show({204, 205, 220, 206, 201});
      strcpy(tTI_Str, "一括印刷リスト受信");
      strcpy(tSUBTI1_Str, "一括印刷リストを受信中");
      strcpy(tINFO1_Str, "()");
      Buttons(2, 4, 5);
      startAnimation = 1;
      break;
    case 4:
      Show({221, 201});
      strcpy(tTI_Str, "一括印刷リスト受信");
      Buttons(7, 4, 5);
      break;
    case 5:
      Show({204, 205, 212, 213, 206, 215, 216, 218, 217, 219, 201});
      strcpy(tTI_Str, "一括印刷");
      strcpy(tSUBTI1_Str, "帳票ファイル作成");
      strcpy(tINFO1_Str, "()");
      strcpy(tSUBTI2_Str, "印刷");
      strcpy(tINFO2_Str, "()");
      Buttons(3, 6, 7);
      // Each item keeps its own x, width and height but takes the y of its marker. For example,
      // track 213 moves to the height of marker 227.
      MoveCtrlToRect(RECT_OF(204), RECT_OF(224), 204);
      MoveCtrlToRect(RECT_OF(205), RECT_OF(225), 205);
      MoveCtrlToRect(RECT_OF(213), RECT_OF(227), 213);
      MoveCtrlToRect(RECT_OF(206), RECT_OF(228), 206);
      MoveCtrlToRect(RECT_OF(215), RECT_OF(229), 215);
      MoveCtrlToRect(RECT_OF(216), RECT_OF(230), 216);
      MoveCtrlToRect(RECT_OF(217), RECT_OF(231), 217);
      MoveCtrlToRect(RECT_OF(219), RECT_OF(232), 219);
      // Re-records the two tracks at their new places, so the bars reset below put their fills on
      // the moved tracks. The fills 212 and 218 only ever lend their height.
      GetCtrlClientRect(GetDlgItem(m_hWnd, 213), RECT_OF(213));
      GetCtrlClientRect(GetDlgItem(m_hWnd, 217), RECT_OF(217));
      break;
    case 6:
      Show({214, 210, 201});
      strcpy(tTI_Str, "一括印刷詳細");
      strcpy(tINFO3_Str, "一括印刷帳票数  0件　　　　確認事項  0件");
      Buttons(7, 4, 5);
      break;
    case 7:
      Show({204, 205, 220, 206, 201});
      strcpy(tTI_Str, "PDFファイル受信");
      strcpy(tSUBTI1_Str, "PDFファイルを受信中");
      strcpy(tINFO1_Str, "()");
      Buttons(2, 4, 5);
      startAnimation = 1;
      break;
    case 8:
      Show({221, 201});
      strcpy(tTI_Str, "PDFファイル受信");
      Buttons(7, 4, 5);
      break;
    default:
      break;
  }

  if (startAnimation) {
    // The clip item is kept in m_Animate until DestroyStatusWindow clears it. The clip loops
    // without end (-1) and is moved to the height of marker 228.
    m_Animate = GetDlgItem(m_hWnd, 220);
    Animate_OpenEx(m_Animate, StatusResourceInstance(), MAKEINTRESOURCEA(IDR_BUSYCLIP));
    Animate_Play(m_Animate, 0, -1, -1);
    MoveCtrlToRect(RECT_OF(220), RECT_OF(228), 220);
  }

  // A screen starts from its own state, not from what an earlier screen left in the window: its
  // buttons can be pressed (a result screen disables one for a reason of its own) and its bars
  // stand at 0 % until its first count.
  static const int kButtonItems[3] = {201, 222, 223};
  for (int i = 0; i < 3; i++) EnableWindow(GetDlgItem(m_hWnd, kButtonItems[i]), TRUE);
  // These run after any track was re-recorded in case 5, so each fill sits at 0 width on its
  // current track.
  SetProgressBar(0, 0);
  SetProgressBar(1, 0);

  for (int i = 0; i < 17; i++) ShowWindow(GetDlgItem(m_hWnd, kSwitchItems[i]), show[i] ? SW_SHOW : SW_HIDE);
  SetDlgItemTextA(m_hWnd, 202, tTI_Str);
  SetDlgItemTextA(m_hWnd, 205, tSUBTI1_Str);
  SetDlgItemTextA(m_hWnd, 216, tSUBTI2_Str);
  SetDlgItemTextA(m_hWnd, 206, tINFO1_Str);
  SetDlgItemTextA(m_hWnd, 219, tINFO2_Str);
  SetDlgItemTextA(m_hWnd, 214, tINFO3_Str);
  SetDlgItemTextA(m_hWnd, 221, tINFO4_Str);
  SetDlgItemTextA(m_hWnd, 234, tINFO5_Str);
  CBitmapButton* buttons[3] = {&m_Button1, &m_Button2, &m_Button3};
  // An image set of 0 gives the button no list, and the list it held before is destroyed.
  for (int i = 0; i < 3; i++) GiveImageList(buttons[i], imageSet[i] ? LoadButtonImages(imageSet[i]) : NULL);
  InvalidateRect(m_hWnd, NULL, TRUE);
}

// Outside buttons 1 to 3 the freshly loaded list is destroyed at once. An out-of-range set falls
// back to set 1 inside LoadButtonImages.
void Cpelboprn::SetButtonImage(int button, int imageSet) {
  WindowGuard guard(plat::WindowLock());
  HIMAGELIST list = LoadButtonImages(imageSet);
  CBitmapButton* target = NULL;
  if (button == 1) target = &m_Button1;
  if (button == 2) target = &m_Button2;
  if (button == 3) target = &m_Button3;
  if (target != NULL) GiveImageList(target, list);
  else if (list != NULL) ImageList_Destroy(list);
  InvalidateRect(m_hWnd, NULL, TRUE);
}

void Cpelboprn::ShowButton(int button, int show, int enable) {
  WindowGuard guard(plat::WindowLock());
  int id = 0;
  // Any other button number changes nothing, but the window is still repainted.
  if (button == 1) id = 201;
  if (button == 2) id = 222;
  if (button == 3) id = 223;
  if (id != 0) {
    HWND item = GetDlgItem(m_hWnd, id);
    ShowWindow(item, show ? SW_SHOW : SW_HIDE);
    EnableWindow(item, enable ? TRUE : FALSE);
  }
  InvalidateRect(m_hWnd, NULL, TRUE);
}

void Cpelboprn::SetProgressBar(int bar, int percent) {
  WindowGuard guard(plat::WindowLock());
  // Bar 0 is fill 212 on track 213; every other bar number means fill 218 on track 217.
  int fillId = bar == 0 ? 212 : 218;
  int trackId = bar == 0 ? 213 : 217;
  const CtrlRect* fill = RECT_OF(fillId);
  const CtrlRect* track = RECT_OF(trackId);
  // A count past its total would push the fill beyond the track: it is drawn full.
  if (percent > 100) percent = 100;
  // The fill starts 1 pixel inside the track and its full width is the track's width minus 3. For
  // example, a track 203 wide at 50 % gives (203 - 3) / 100 * 50 = 100 pixels.
  int width = (int)((double)(track->cx - 3) / 100.0 * (double)percent);
  SetWindowPos(GetDlgItem(m_hWnd, fillId), NULL, track->x + 1, track->y + 1, width, fill->cy,
               SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(m_hWnd, NULL, TRUE);
}

void Cpelboprn::ResetProgressBars() {
  WindowGuard guard(plat::WindowLock());
  // Each item is raised to the top in this order, so an item later in the list ends above one
  // earlier in it.
  static const int kBars[4] = {212, 213, 218, 217};
  for (int i = 0; i < 4; i++) {
    SetWindowPos(GetDlgItem(m_hWnd, kBars[i]), HWND_TOP, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  SetProgressBar(0, 0);
  SetProgressBar(1, 0);
}

void Cpelboprn::SetCtrlText(int id, const char* text) {
  WindowGuard guard(plat::WindowLock());
  SetDlgItemTextA(m_hWnd, id, text);
  InvalidateRect(m_hWnd, NULL, TRUE);
}

// Takes no lock of its own; each caller in this file already holds the window lock. Only the
// top-left corner is converted from screen to dialog-client coordinates, and the width and height
// come straight from the screen rectangle.
void Cpelboprn::GetCtrlClientRect(HWND item, CtrlRect* rect) {
  RECT r = {0, 0, 0, 0};
  GetWindowRect(item, &r);
  POINT p = {r.left, r.top};
  ScreenToClient(m_hWnd, &p);
  rect->x = p.x;
  rect->y = p.y;
  rect->cx = r.right - r.left;
  rect->cy = r.bottom - r.top;
}

void Cpelboprn::MoveCtrlToRect(const CtrlRect* item, const CtrlRect* marker, int id) {
  WindowGuard guard(plat::WindowLock());
  HWND w = GetDlgItem(m_hWnd, id);
  // Moves only vertically: x and size come from the item's recorded rectangle, y from the
  // marker's.
  MoveWindow(w, item->x, marker->y, item->cx, item->cy, TRUE);
  InvalidateRect(w, NULL, TRUE);
}
