// Per-thread queues of posted messages. A queue is found by the thread id its windows recorded
// when they were made; a message stays bound to its window, so one posted to a window that has
// been destroyed meanwhile is dropped rather than delivered to anything else.
#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>

#include "winbase.h"
#include "window_internal.h"
#include "winmessage.h"

namespace plat::win {
namespace {

struct Queues {
  std::mutex lock;
  std::map<DWORD, std::deque<MSG>> byThread;
};

Queues& Q() {
  static Queues* q = new Queues;  // never destroyed: threads may post while the process ends
  return *q;
}

}  // namespace
}  // namespace plat::win

using namespace plat::win;

BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  DWORD thread;
  {
    Guard g(M().lock);
    Window* w = M().Find(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    thread = w->threadId;
  }
  MSG m{};
  m.hwnd = hwnd;
  m.message = msg;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = GetTickCount();
  std::lock_guard<std::mutex> g(Q().lock);
  Q().byThread[thread].push_back(m);
  return TRUE;
}

BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT first, UINT last, UINT remove) {
  if (!msg) return FALSE;
  const DWORD self = GetCurrentThreadId();
  std::lock_guard<std::mutex> g(Q().lock);
  auto it = Q().byThread.find(self);
  if (it == Q().byThread.end()) return FALSE;
  std::deque<MSG>& queue = it->second;
  for (auto m = queue.begin(); m != queue.end();) {
    if (!IsWindow(m->hwnd)) {
      m = queue.erase(m);
      continue;
    }
    bool window_ok = !hwnd || m->hwnd == hwnd;
    bool range_ok = (first == 0 && last == 0) || (m->message >= first && m->message <= last);
    if (window_ok && range_ok) {
      *msg = *m;
      if (remove & PM_REMOVE) queue.erase(m);
      return TRUE;
    }
    ++m;
  }
  return FALSE;
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessageA(const MSG* msg) {
  if (!msg) return 0;
  return SendMessageA(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD process_id) {
  Guard g(M().lock);
  Window* w = M().Find(hwnd);
  if (!w) {
    if (process_id) *process_id = 0;
    return 0;
  }
  if (process_id) *process_id = GetCurrentProcessId();
  return w->threadId;
}

int GetClassNameA(HWND hwnd, LPSTR name, int max) {
  if (!name || max <= 0) return 0;
  Guard g(M().lock);
  Window* w = M().Find(hwnd);
  if (!w) {
    name[0] = 0;
    return 0;
  }
  size_t n = std::min(w->className.size(), static_cast<size_t>(max - 1));
  memcpy(name, w->className.data(), n);
  name[n] = 0;
  return static_cast<int>(n);
}
