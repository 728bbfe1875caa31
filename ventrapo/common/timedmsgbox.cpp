// Timed message boxes.
//
// A time-out thread does not know its box's window; it finds the first dialog-class window of
// the box's thread. So that it can never close a later box of the same thread, the timer lives
// on the heap, shared by the box and its thread: once the box has its answer it marks the timer
// done, under the timer's lock that the thread holds while it looks and posts, and the thread
// leaves at its next step.
#include "timedmsgbox.h"

#include <cstring>
#include <memory>
#include <mutex>

#include "sjistext.h"
#include "winmessage.h"
#include "winuser.h"

std::atomic<int> g_MsgBoxStop;
std::atomic<int> g_MsgBoxThreads;

namespace {

const DWORD kStep = 20;

struct SharedTimer {
  MBTimer timer;
  std::mutex lock;
  std::atomic<bool> boxDone{false};
};

struct CloseWalk {
  MBTimer timer;
  bool matched;
};

BOOL CloseStep(HWND hwnd, LPARAM arg) {
  CloseWalk* walk = reinterpret_cast<CloseWalk*>(arg);
  if (MsgBoxCloseProc(hwnd, reinterpret_cast<LPARAM>(&walk->timer))) return TRUE;
  walk->matched = true;
  return FALSE;
}

void MsgBoxTimerThread(void* arg) {
  std::unique_ptr<std::shared_ptr<SharedTimer>> holder(static_cast<std::shared_ptr<SharedTimer>*>(arg));
  std::shared_ptr<SharedTimer> shared = *holder;
  const MBTimer timer = shared->timer;
  for (DWORD step = 0; step <= timer.timeout / kStep; ++step) {
    if (g_MsgBoxStop.load() || shared->boxDone.load()) break;
    Sleep(kStep);
  }
  // The box may not be on the screen yet (a stop right after it was asked for, a short
  // time-out): look again every step until it is there or has its answer.
  for (;;) {
    {
      std::lock_guard<std::mutex> g(shared->lock);
      if (shared->boxDone.load()) break;
      CloseWalk walk{timer, false};
      EnumWindows(CloseStep, reinterpret_cast<LPARAM>(&walk));
      if (walk.matched) break;
    }
    Sleep(kStep);
  }
  --g_MsgBoxThreads;
}

void MsgBoxThread(void* arg) {
  std::unique_ptr<MsgParam> p(static_cast<MsgParam*>(arg));
  TimedMessageBox(p->owner, p->text, p->caption, p->type, p->timeout, p->commandId);
  --g_MsgBoxThreads;
}

}  // namespace

void MsgBoxTimer_Init(void) {
  g_MsgBoxStop = 0;
  g_MsgBoxThreads = 0;
}

int MsgBoxTimer_StopAll(void) {
  g_MsgBoxStop = 1;
  for (int waits = 0; g_MsgBoxThreads.load() > 0 && waits < 501; ++waits) Sleep(kStep);
  return g_MsgBoxThreads.load() > 0 ? 1 : 0;
}

BOOL MsgBoxCloseProc(HWND hwnd, LPARAM arg) {
  const MBTimer* timer = reinterpret_cast<const MBTimer*>(arg);
  if (GetWindowThreadProcessId(hwnd, nullptr) != timer->threadId) return TRUE;
  char cls[16];
  GetClassNameA(hwnd, cls, sizeof cls);
  if (strcmp(cls, "#32770") != 0) return TRUE;
  if (IsWindowEnabled(hwnd)) PostMessageA(hwnd, WM_COMMAND, static_cast<WPARAM>(timer->commandId), 0);
  return FALSE;
}

int TimedMessageBox(HWND owner, const char* text, const char* caption, UINT type, DWORD timeout,
                    int32_t commandId) {
  auto shared = std::make_shared<SharedTimer>();
  shared->timer = MBTimer{GetCurrentThreadId(), timeout, commandId};
  auto* arg = new std::shared_ptr<SharedTimer>(shared);
  ++g_MsgBoxThreads;  // counted from its start on, so that a stop right after it waits for it
  uintptr_t thread = _beginthread(MsgBoxTimerThread, 0, arg);
  if (thread == uintptr_t(-1)) {
    --g_MsgBoxThreads;
    delete arg;  // the box is shown without a time-out
  }
  int answer = MessageBoxA(owner, text, caption, type);
  {
    std::lock_guard<std::mutex> g(shared->lock);
    shared->boxDone = true;
  }
  return answer;
}

int TimedMessageBoxAsync(HWND owner, const char* text, const char* caption, UINT type, DWORD timeout,
                         int32_t commandId) {
  auto* p = new MsgParam;
  memset(p, 0, sizeof *p);
  p->owner = owner;
  SjisCopyBounded(p->text, sizeof p->text, text ? text : "");
  SjisCopyBounded(p->caption, sizeof p->caption, caption ? caption : "");
  p->type = type;
  p->timeout = timeout;
  p->commandId = commandId;
  ++g_MsgBoxThreads;
  uintptr_t thread = _beginthread(MsgBoxThread, 0, p);
  if (thread == uintptr_t(-1)) {
    --g_MsgBoxThreads;
    delete p;
    return 1;
  }
  return 0;
}
