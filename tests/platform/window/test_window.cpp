// The headless window model: dialog units, the tree, texts, visibility, z-order, images,
// messages, enumeration and calls on destroyed windows.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "platform.h"
#include "windows.h"
#include "testsupport.h"
#include "winwindow.h"

namespace {

// Drives the headless window model through a dialog built from a registered template. SetUp
// registers the template, two bitmaps and an animation under a fixed module handle, then creates a
// visible host window and the dialog inside it; TearDown destroys the host and clears g_log.
// DialogProc records every message into the Log that g_log points at, so tests can read what the
// dialog received. Most checks go through plat::GetWindowTree snapshots: pixel geometry from
// dialog units, z-order, texts, visibility, clicks, static colours, image ownership, animation,
// enumeration, calls on destroyed windows and concurrent access.
HINSTANCE Module() { return reinterpret_cast<HINSTANCE>(0x5000); }

// Item 11's last field is 7, matching the bitmap SetUp registers as 7, whose 403 x 23 size the
// static takes. Item 13 has no WS_VISIBLE and shows up as the invisible fourth child.
const plat::DialogTemplate kDialog = {
    DS_SETFONT | DS_CONTROL | WS_CHILD, 0, 343, 213, "MS UI Gothic", 9, 128,
    {
        {WC_STATICA, 10, "title", WS_VISIBLE, 0, 3, 5, 258, 11, 0},
        {WC_STATICA, 11, nullptr, WS_VISIBLE | SS_BITMAP, 0, 67, 95, 230, 15, 7},
        {WC_BUTTONA, 12, "Button", WS_VISIBLE, 0, 138, 186, 63, 22, 0},
        {WC_STATICA, 13, "hidden", 0, 0, 0, 45, 8, 8, 0},
        {ANIMATE_CLASSA, 14, nullptr, WS_VISIBLE | ACS_AUTOPLAY, 0, 88, 18, 151, 39, 0},
        {WC_LISTVIEWA, 15, nullptr, WS_VISIBLE, 0, 18, 44, 301, 124, 0},
    },
};

// messages keeps every message in arrival order; clicks is atomic because button clicks can arrive
// from any thread.
struct Log {
  std::vector<UINT> messages;
  std::atomic<int> clicks{0};
  int lastId = 0;
  bool colour = false;  // answer WM_CTLCOLORSTATIC for item 10
};
// DialogProc dereferences this without a check, so it must point at a live Log whenever the dialog
// receives a message; SetUp sets it before creating the dialog.
Log* g_log = nullptr;

// WM_COMMAND returns 1 after recording the clicked id. A WM_CTLCOLORSTATIC from item 10, while
// colour is set, gets white text, transparent mode and the stock null brush, which
// QueryStaticColours reports as hollow. Every other message returns 0, leaving default handling.
INT_PTR DialogProc(HWND, UINT msg, WPARAM wp, LPARAM lp) {
  g_log->messages.push_back(msg);
  if (msg == WM_COMMAND) {
    g_log->clicks++;
    g_log->lastId = LOWORD(wp);
    return 1;
  }
  // For WM_CTLCOLORSTATIC, lp is the static's handle and wp its device context, so GetDlgCtrlID
  // picks out item 10.
  if (msg == WM_CTLCOLORSTATIC && g_log->colour && GetDlgCtrlID(reinterpret_cast<HWND>(lp)) == 10) {
    SetTextColor(reinterpret_cast<HDC>(wp), RGB(255, 255, 255));
    SetBkMode(reinterpret_cast<HDC>(wp), TRANSPARENT);
    return reinterpret_cast<INT_PTR>(GetStockObject(NULL_BRUSH));
  }
  return 0;
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_log = &log;
    // Registered as 104, so CreateDialogParamA with MAKEINTRESOURCEA(104) finds it.
    plat::RegisterDialog(Module(), 104, &kDialog);
    plat::RegisterBitmap(Module(), 7, plat::BitmapData{403, 23, 0, {}, "track"});
    // A 448-pixel-wide strip: loaded as an image list with 112-pixel images it gives 448 / 112 = 4
    // images.
    plat::RegisterBitmap(Module(), 8, plat::BitmapData{448, 35, 0, {}, "strip"});
    // Only resource 9 is an animation; 10 stays unregistered, so Animate_OpenEx on it fails.
    plat::RegisterAnimation(Module(), 9, plat::AnimationData{33, 272, 60, 10, 0, 0});
    host = CreateWindowExA(0, "Host", "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 50, 800,
                           600, nullptr, nullptr, nullptr, nullptr);
    dlg = CreateDialogParamA(Module(), MAKEINTRESOURCEA(104), host, DialogProc, 42);
    ASSERT_NE(dlg, nullptr);
    // The template lacks WS_VISIBLE, so the dialog is shown here; its items' visibility depends on
    // it.
    ShowWindow(dlg, SW_SHOW);
  }
  void TearDown() override {
    DestroyWindow(host);
    g_log = nullptr;
  }
  // The rectangle is in the parent's client coordinates, as MoveWindow takes them.
  RECT Rect(int id) {
    plat::WindowInfo info;
    EXPECT_TRUE(plat::GetWindowTree(GetDlgItem(dlg, id), &info));
    return info.rect;
  }
  Log log;
  HWND host = nullptr;
  HWND dlg = nullptr;
};

TEST_F(WindowTest, DialogUnitsBecomePixelsAsWindowsRoundsThem) {
  RECT client;
  ASSERT_TRUE(GetClientRect(dlg, &client));
  EXPECT_EQ(client.right, 600);  // 343 * 7 / 4 = 600.25
  EXPECT_EQ(client.bottom, 320);  // 213 * 12 / 8 = 319.5, rounded up
  RECT title = Rect(10);
  EXPECT_EQ(title.left, 5);   // 3 * 7 / 4 = 5.25
  EXPECT_EQ(title.top, 8);    // 5 * 12 / 8 = 7.5
  EXPECT_EQ(title.right - title.left, 452);  // 258 * 7 / 4 = 451.5
  // Each edge is converted on its own: 261 * 7 / 4 = 456.75 rounds to 457.
  RECT units{3, 5, 261, 16};
  ASSERT_TRUE(MapDialogRect(dlg, &units));
  EXPECT_EQ(units.left, 5);
  EXPECT_EQ(units.right, 457);
  // A bitmap static takes its picture's size.
  RECT track = Rect(11);
  EXPECT_EQ(track.right - track.left, 403);
  EXPECT_EQ(track.bottom - track.top, 23);
  // WM_INITDIALOG is the first logged message, so nothing reaches DialogProc before
  // initialisation.
  EXPECT_EQ(log.messages.front(), WM_INITDIALOG);
}

TEST_F(WindowTest, TreeKeepsTemplateOrderAndSetWindowPosReordersIt) {
  plat::WindowInfo info;
  ASSERT_TRUE(plat::GetWindowTree(dlg, &info));
  ASSERT_EQ(info.children.size(), 6u);
  EXPECT_EQ(info.children.front().id, 10);  // the first item is on top
  EXPECT_FALSE(info.children[3].visible);
  EXPECT_TRUE(info.children[5].isListView);
  // HWND_BOTTOM sends item 10 to the end of the list and HWND_TOP brings item 13 to the front.
  SetWindowPos(GetDlgItem(dlg, 10), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetWindowPos(GetDlgItem(dlg, 13), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  ASSERT_TRUE(plat::GetWindowTree(dlg, &info));
  EXPECT_EQ(info.children.front().id, 13);
  EXPECT_EQ(info.children.back().id, 10);
  RECT before = Rect(13);
  MoveWindow(GetDlgItem(dlg, 13), 7, 9, 30, 40, TRUE);
  RECT after = Rect(13);
  EXPECT_EQ(after.left, 7);
  EXPECT_EQ(after.bottom - after.top, 40);
  // Item 13 started at dialog-unit y 45, so moving it to y 9 changes its top.
  EXPECT_NE(before.top, after.top);
  // Client coordinates of an item through the screen, as the panel records them.
  RECT screen;
  GetWindowRect(GetDlgItem(dlg, 13), &screen);
  // The screen corner, taken back into the dialog's client coordinates, must give the 7, 9 that
  // MoveWindow was passed.
  POINT p{screen.left, screen.top};
  ScreenToClient(dlg, &p);
  EXPECT_EQ(p.x, 7);
  EXPECT_EQ(p.y, 9);
}

TEST_F(WindowTest, TextsVisibilityAndEnabledState) {
  HWND title = GetDlgItem(dlg, 10);
  char buf[8];
  // The count excludes the terminator.
  EXPECT_EQ(GetWindowTextA(title, buf, sizeof buf), 5);
  EXPECT_STREQ(buf, "title");
  SetWindowTextA(title, "a longer text");
  // An 8-byte buffer holds seven characters plus the terminator; the return is the number of
  // characters actually copied.
  EXPECT_EQ(GetWindowTextA(title, buf, sizeof buf), 7);  // cut to the buffer
  EXPECT_STREQ(buf, "a longe");
  EXPECT_TRUE(IsWindowVisible(title));
  ShowWindow(dlg, SW_HIDE);
  EXPECT_FALSE(IsWindowVisible(title));  // an ancestor hides it
  ShowWindow(dlg, SW_SHOW);
  // EnableWindow returns whether the window was disabled before: FALSE on the first call, while it
  // is still enabled, and TRUE on the second, after it has been disabled.
  EXPECT_FALSE(EnableWindow(title, FALSE));
  EXPECT_FALSE(IsWindowEnabled(title));
  EXPECT_TRUE(EnableWindow(title, TRUE));
}

TEST_F(WindowTest, ClicksReachTheParentOnlyFromAShownEnabledButton) {
  HWND button = GetDlgItem(dlg, 12);
  // ClickButton delivers WM_COMMAND with the button's id in LOWORD(wp), as DialogProc records.
  EXPECT_TRUE(plat::ClickButton(button));
  EXPECT_EQ(log.clicks, 1);
  EXPECT_EQ(log.lastId, 12);
  ShowWindow(button, SW_HIDE);
  EXPECT_FALSE(plat::ClickButton(button));
  ShowWindow(button, SW_SHOW);
  EnableWindow(button, FALSE);
  EXPECT_FALSE(plat::ClickButton(button));
  // Neither the hidden nor the disabled click reached the dialog.
  EXPECT_EQ(log.clicks, 1);
}

TEST_F(WindowTest, StaticColoursComeFromTheParentOrTheDefaultBrush) {
  log.colour = true;
  plat::StaticColours c;
  ASSERT_TRUE(plat::QueryStaticColours(GetDlgItem(dlg, 10), &c));
  EXPECT_EQ(c.text, RGB(255, 255, 255));
  EXPECT_EQ(c.bkMode, TRANSPARENT);
  EXPECT_TRUE(c.hollow);
  // Item 13 is not answered by DialogProc, so it falls back to the button-face brush and opaque
  // mode.
  ASSERT_TRUE(plat::QueryStaticColours(GetDlgItem(dlg, 13), &c));
  EXPECT_FALSE(c.hollow);
  EXPECT_EQ(c.brush, GetSysColorBrush(COLOR_BTNFACE));
  EXPECT_EQ(c.bkMode, OPAQUE);
}

TEST_F(WindowTest, BitmapButtonsShowTheirImageListUntilItIsDestroyed) {
  HIMAGELIST list = ImageList_LoadImageA(Module(), MAKEINTRESOURCEA(8), 112, 1, CLR_NONE,
                                         IMAGE_BITMAP, LR_CREATEDIBSECTION);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(ImageList_GetImageCount(list), 4);
  // Resource 99 was never registered, so nothing is loaded.
  EXPECT_EQ(ImageList_LoadImageA(Module(), MAKEINTRESOURCEA(99), 112, 1, CLR_NONE, IMAGE_BITMAP, 0),
            nullptr);
  CBitmapButton b;
  ASSERT_TRUE(b.SubclassWindow(GetDlgItem(dlg, 12)));
  b.SetImageList(list);
  b.SetImages(0, 1, 2, 3);
  plat::WindowInfo info;
  plat::GetWindowTree(GetDlgItem(dlg, 12), &info);
  EXPECT_TRUE(info.hasImageList);
  EXPECT_EQ(info.imageCx, 112);
  EXPECT_EQ(info.images[3], 3);
  // The button does not keep the list alive: once the list is destroyed, its snapshot shows no
  // image list.
  ImageList_Destroy(list);
  plat::GetWindowTree(GetDlgItem(dlg, 12), &info);
  EXPECT_FALSE(info.hasImageList);
}

// A bitmap static's picture from its template is the static's: it goes with the window. A
// picture given by STM_SETIMAGE stays its giver's, and so does the loaded one it hands back.
TEST_F(WindowTest, APictureTheStaticLoadedGoesWithItAndAGivenOneStaysTheGivers) {
  // Item 11's picture was loaded from the template's resource 7 when the dialog was made.
  HBITMAP loaded = reinterpret_cast<HBITMAP>(SendMessageA(GetDlgItem(dlg, 11), STM_GETIMAGE, IMAGE_BITMAP, 0));
  ASSERT_NE(loaded, nullptr);
  // A second dialog from the same template loads a picture of its own.
  HWND second = CreateDialogParamA(Module(), MAKEINTRESOURCEA(104), host, DialogProc, 0);
  HWND picture = GetDlgItem(second, 11);
  HBITMAP secondLoaded = reinterpret_cast<HBITMAP>(SendMessageA(picture, STM_GETIMAGE, IMAGE_BITMAP, 0));
  HBITMAP given = LoadBitmapA(Module(), MAKEINTRESOURCEA(7));
  ASSERT_NE(given, nullptr);
  // STM_SETIMAGE hands back the picture the static had loaded, and from then on that picture is
  // the caller's.
  EXPECT_EQ(SendMessageA(picture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(given)),
            reinterpret_cast<LRESULT>(secondLoaded));

  DestroyWindow(dlg);
  DestroyWindow(second);
  // loaded went with the first dialog's static, so it cannot be deleted again.
  EXPECT_FALSE(DeleteObject(loaded)) << "gone with its static";
  EXPECT_TRUE(DeleteObject(given));
  // secondLoaded was handed back by STM_SETIMAGE, so it outlived its dialog and the test must
  // delete it.
  EXPECT_TRUE(DeleteObject(secondLoaded));
  // A second delete of the same handle fails.
  EXPECT_FALSE(DeleteObject(given)) << "deleted once";
}

TEST_F(WindowTest, AnimationPlaysOnTheLayerClock) {
  vstest::FastClock fast(50);
  HWND anim = GetDlgItem(dlg, 14);
  EXPECT_FALSE(Animate_OpenEx(anim, Module(), MAKEINTRESOURCEA(10)));
  ASSERT_TRUE(Animate_OpenEx(anim, Module(), MAKEINTRESOURCEA(9)));
  ASSERT_TRUE(Animate_Play(anim, 0, -1, -1));
  plat::WindowInfo a, b;
  plat::GetWindowTree(anim, &a);
  Sleep(1500);  // 15 frames at 10 per second, on the sped-up clock
  plat::GetWindowTree(anim, &b);
  EXPECT_TRUE(b.animationPlaying);
  EXPECT_NE(a.animationFrame, b.animationFrame);
  // The frame stays below 33 while playing from the start with no end set.
  EXPECT_LT(b.animationFrame, 33);
  Animate_Stop(anim);
  plat::GetWindowTree(anim, &b);
  EXPECT_FALSE(b.animationPlaying);
}

BOOL CollectTitles(HWND h, LPARAM lp) {
  char t[64];
  GetWindowTextA(h, t, sizeof t);
  reinterpret_cast<std::vector<std::string>*>(lp)->push_back(t);
  return TRUE;
}

TEST_F(WindowTest, EnumWindowsVisitsTopLevelWindowsOnly) {
  HWND other = CreateWindowExA(0, "Host", "other", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  std::vector<std::string> titles;
  EnumWindows(CollectTitles, reinterpret_cast<LPARAM>(&titles));
  // The dialog is host's child, so it is not visited; other, made after host, comes first.
  EXPECT_EQ(titles, (std::vector<std::string>{"other", "host"}));
  DestroyWindow(other);
}

TEST_F(WindowTest, CallsOnADestroyedWindowDoNothing) {
  HWND title = GetDlgItem(dlg, 10);
  HWND list = GetDlgItem(dlg, 15);
  // Before the dialog goes, item 15 answers as a list view with no rows.
  EXPECT_EQ(ListView_GetItemCount(list), 0);
  DestroyWindow(dlg);
  // WM_DESTROY is the last message the dialog procedure receives.
  EXPECT_EQ(log.messages.back(), WM_DESTROY);
  EXPECT_FALSE(IsWindow(title));
  EXPECT_FALSE(SetWindowTextA(title, "x"));
  EXPECT_FALSE(ShowWindow(title, SW_SHOW));
  // GetDlgItem on the destroyed dialog gives no usable button, and ClickButton refuses it.
  EXPECT_FALSE(plat::ClickButton(GetDlgItem(dlg, 12)));
  EXPECT_FALSE(IsWindow(list));
  plat::WindowInfo info;
  EXPECT_FALSE(plat::GetWindowTree(dlg, &info));
  char buf[4] = "abc";
  // Even for a destroyed window the buffer gets a terminator at its start, and the count is 0.
  EXPECT_EQ(GetWindowTextA(title, buf, 4), 0);
  EXPECT_STREQ(buf, "");
}

// The writer moves and retitles items while the main thread takes snapshots; every snapshot must
// still show all six children, since SetWindowPos only reorders and moves item 11.
TEST_F(WindowTest, ManyThreadsChangeTheModelWhileItIsRead) {
  std::atomic<bool> stop{false}, reading{false};
  std::thread writer([&] {
    // Start once the reader is reading, so the two really overlap.
    while (!reading) std::this_thread::yield();
    for (int i = 0; i < 2000; ++i) {
      SetWindowTextA(GetDlgItem(dlg, 10), i % 2 ? "odd" : "even");
      SetWindowPos(GetDlgItem(dlg, 11), HWND_TOP, i % 50, 0, i % 30, 5, 0);
    }
    stop = true;
  });
  int reads = 0;
  while (!stop) {
    plat::WindowInfo info;
    ASSERT_TRUE(plat::GetWindowTree(dlg, &info));
    ASSERT_EQ(info.children.size(), 6u);
    ++reads;
    // Set only after a complete read, so the writer starts changing things while reads are known
    // to be under way.
    reading = true;
  }
  writer.join();
  EXPECT_GT(reads, 0);
}

}  // namespace
