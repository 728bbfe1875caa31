// Posted messages: per-thread queues, filters, dropped messages of destroyed windows, and the
// message box that a person leaves open until a command is posted to it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "scripteduser.h"
#include "testsupport.h"
#include "windows.h"
#include "winmessage.h"
#include "winwindow.h"

namespace {

// Exercises the window layer's posted-message queue. Messages are posted to windows, read back
// with PeekMessageA filtered by window or by message range, and dispatched to the window
// procedure. Each queue belongs to the thread that made the window, so only that thread's Peek
// sees a post from elsewhere. Destroying a window drops its queued messages and refuses later
// posts to it. A message box given the kLeaveOpen answer stays up until some thread posts a
// WM_COMMAND to it, and that command's id becomes MessageBoxA's result.
HWND NewTop(const char* cls = "Plain") {
  return CreateWindowExA(0, cls, "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
}

// Proc adds the wParam of every WM_USER to this counter; the test zeroes it just before
// dispatching, so the 5 it checks comes from that one message alone.
int g_seen = 0;
LRESULT Proc(HWND, UINT msg, WPARAM w, LPARAM) {
  if (msg == WM_USER) g_seen += static_cast<int>(w);
  // Every message gets 42, and DispatchMessageA is expected to hand that value back.
  return 42;
}

TEST(MessageQueue, PostPeekDispatch) {
  HWND a = NewTop(), b = NewTop("Other");
  SetWindowLongPtrA(a, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Proc));
  DWORD pid = 0;
  EXPECT_EQ(GetWindowThreadProcessId(a, &pid), GetCurrentThreadId());
  EXPECT_EQ(pid, GetCurrentProcessId());
  char cls[8];
  // "Other" has five characters, so the 8-byte buffer holds it and its terminator and nothing is
  // cut.
  EXPECT_EQ(GetClassNameA(b, cls, sizeof cls), 5);
  EXPECT_STREQ(cls, "Other");

  MSG m;
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  ASSERT_TRUE(PostMessageA(b, WM_USER + 1, 0, 0));
  ASSERT_TRUE(PostMessageA(a, WM_USER, 5, 0));
  // b's message was posted first, but the window filter skips it; PM_NOREMOVE leaves a's WM_USER
  // queued for the next Peek.
  ASSERT_TRUE(PeekMessageA(&m, a, 0, 0, PM_NOREMOVE));  // filtered by window, left queued
  EXPECT_EQ(m.message, UINT(WM_USER));
  // The range WM_USER..WM_USER leaves out b's WM_USER + 1, so this takes a's message even with no
  // window filter.
  ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_USER, WM_USER, PM_REMOVE));  // by range
  EXPECT_EQ(m.hwnd, a);
  g_seen = 0;
  EXPECT_EQ(DispatchMessageA(&m), 42);
  EXPECT_EQ(g_seen, 5);
  // a's queue is now empty, while b's WM_USER + 1 waits until b is destroyed.
  EXPECT_FALSE(PeekMessageA(&m, a, 0, 0, PM_REMOVE));

  // A message outlives no window: b's is dropped with it.
  DestroyWindow(b);
  // b's message was the only one left, so an empty queue here shows that destroying b removed it.
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_FALSE(PostMessageA(b, WM_USER, 0, 0));
  DestroyWindow(a);
}

TEST(MessageQueue, MessagesGoToTheWindowsThread) {
  std::atomic<HWND> theirs{nullptr};
  std::atomic<bool> posted{false};
  std::atomic<int> got{0};
  std::thread t([&] {
    HWND w = NewTop();
    // The handle is published only after the window exists, so the main thread never posts to a
    // null handle.
    theirs = w;
    while (!posted) std::this_thread::yield();
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) got += static_cast<int>(m.wParam);
    DestroyWindow(w);
  });
  while (!theirs) std::this_thread::yield();
  PostMessageA(theirs, WM_USER, 3, 0);
  PostMessageA(theirs, WM_USER, 4, 0);
  MSG m;
  // The main thread made neither window, so both messages wait in t's queue instead of this one.
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));  // not this thread's
  posted = true;
  t.join();
  // 3 + 4: both posts were queued before posted was set, so t's single drain loop sees both.
  EXPECT_EQ(got.load(), 7);
}

BOOL CollectBoxes(HWND h, LPARAM out) {
  char cls[16];
  GetClassNameA(h, cls, sizeof cls);
  // Boxes are recognised by their dialog class. The callback keeps the last match and returns TRUE
  // so enumeration goes through every top-level window.
  if (strcmp(cls, WC_DIALOGA) == 0) *reinterpret_cast<HWND*>(out) = h;
  return TRUE;
}

TEST(MessageBoxes, ALeftOpenBoxWaitsForItsCommand) {
  vstest::FastClock fast(50);
  HWND none = nullptr;
  EXPECT_EQ(MessageBoxA(nullptr, "t", "c", MB_YESNO), IDNO);  // nobody to ask: no window at all
  EnumWindows(CollectBoxes, reinterpret_cast<LPARAM>(&none));
  EXPECT_EQ(none, nullptr);

  vstest::ScriptedUser user;
  plat::Answer open;
  // kLeaveOpen makes the scripted person leave the box showing instead of pressing a button.
  open.result = plat::kLeaveOpen;
  user.answers.push_back(open);
  const DWORD self = GetCurrentThreadId();
  std::thread closer([self] {
    HWND box = nullptr;
    // Polls every 5 ms until the box exists; the main thread is meanwhile blocked inside
    // MessageBoxA.
    while (!box) {
      EnumWindows(CollectBoxes, reinterpret_cast<LPARAM>(&box));
      Sleep(5);
    }
    // The box belongs to the thread that called MessageBoxA, not to this one.
    EXPECT_EQ(GetWindowThreadProcessId(box, nullptr), self);
    char caption[16];
    GetWindowTextA(box, caption, sizeof caption);
    EXPECT_STREQ(caption, "caption");
    // IDRETRY becomes MessageBoxA's return value, and the box is gone afterwards, as the final
    // enumeration checks.
    PostMessageA(box, WM_COMMAND, IDRETRY, 0);
  });
  EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", MB_RETRYCANCEL), IDRETRY);
  closer.join();
  HWND left = nullptr;
  EnumWindows(CollectBoxes, reinterpret_cast<LPARAM>(&left));
  EXPECT_EQ(left, nullptr);
}

}  // namespace
